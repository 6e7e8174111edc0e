#pragma once
// A fingerprint of a bank's files on disk, to see whether another program changed them since
// they were loaded. Plain C++.
#include <string>

#include "store/Banks.h"

namespace kestrix {

// Size, modification time and inode of one file ("-" when it is missing): a file replaced whole
// by a rename gets a new stamp even within one clock tick.
std::string FileStamp(const std::string& path);

// Size and modification time of the bank file and of each clipboard file, under both of the
// names a clipboard file may have; a missing file counts as such.
std::string BankStamp(const TBanks& banks, const TBankItem& bank);

// Reads the bank at `index` again from its files in place; false (and the bank as it was)
// when its bank file is no longer a readable bank file.
bool ReloadBank(TBanks& banks, int index);

}  // namespace kestrix
