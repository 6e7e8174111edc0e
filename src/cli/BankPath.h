#pragma once
// A bank file named on the command line, loaded the way the manager loads it.
#include <string>

#include "store/Banks.h"

namespace kestrix::cli {

// "DIR/NAME.clb" (".clb" may be left out) as a bank list entry: `Directory` "DIR/" ("./" for a
// bare name) and `FileName` "NAME".
TBankListEntry EntryForBankFile(const std::string& path);

// Loads the bank file into `banks`, its clipboard files read from beside it. Null when the file
// is not a bank file or cannot be read.
TBankItem* LoadBankFile(TBanks& banks, const std::string& path);

// Why what lies at a clipboard's path cannot be read as a clipboard file ("not a regular file",
// the system's reason, "not a clipboard file", "a format block runs past the end of the file");
// empty when it can, and when nothing lies there (an empty clipboard).
std::string ClipFileProblem(const std::string& path);

}  // namespace kestrix::cli
