#pragma once
// What the bank commands share: showing an operation's outcome, and putting a bank that is new
// to the list into the tree.
#include <string>

#include "store/BankFiles.h"
#include "store/Banks.h"

namespace kestrix {

class IDialogs;
class TForm1;

// A failure in an "Error" box, a notice in an "Information" box; nothing when done.
void ShowOutcome(IDialogs& dialogs, const TOutcome& outcome);

// Loads the bank file at `path` under `entry` into the list, adds its node (captioned with its
// `FileName`, with the image of its kind) and selects it. Null when the file cannot be loaded.
TBankItem* ListNewBank(TForm1& form, const TBankListEntry& entry, const std::string& path);

}  // namespace kestrix
