#pragma once
// Showing what a bank operation did.
#include "platform/Dialogs.h"
#include "store/BankFiles.h"

namespace kestrix {

// A failure in an "Error" box, a notice in an "Information" box; nothing when done.
void ShowOutcome(IDialogs& dialogs, const TOutcome& outcome);

}  // namespace kestrix
