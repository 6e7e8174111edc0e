#pragma once
// What killed writers left behind, cleared when the manager starts rather than only at the next
// write into the same folder: temporary files of interrupted saves in the bank folders, of a
// killed export in the temporary directory, and of a killed import in the local bank folder.
// Files whose writer still runs (its lock held, its process alive) are left alone.
#include "base/FileIo.h"

namespace kestrix {

class TBanks;

// `localListing`, when given, is what the local bank folder held a moment ago (the start's one
// reading of it).
void RemoveLeftovers(const TBanks& banks, const TFolderListing* localListing = nullptr);

}  // namespace kestrix
