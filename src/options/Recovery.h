#pragma once
// The manager's start finishes or undoes what a killed process left half done: the operations
// recorded in the data folder (store/Intent.h) are replayed on their files, and their changes of
// the bank list are written into the options file, before the bank list is read.
#include <string>
#include <vector>

#include "store/Intent.h"

namespace kestrix {

// Replays every record of `appDir` whose process has ended and removes it. Files the operation
// meant for the trash go through `trash`. Returns the errors to show (the options file could not
// be written; the records then stay for the next start). `localListing`, when given, is what the
// local bank folder held, and is kept true to what it holds after the replay; `replayed`, when
// given, tells whether anything was replayed (files, or the options file, changed).
std::vector<std::string> FinishInterruptedOperations(const std::string& appDir,
                                                     const TTrashFile& trash,
                                                     TFolderListing* localListing = nullptr,
                                                     bool* replayed = nullptr);

}  // namespace kestrix
