#pragma once
// The History bank's move: the newest copy goes into the first clipboard that is not locked, and
// the clipboards that are not locked move down one past the locked ones, the last of them
// dropped. Locked clipboards are pinned: they keep their place, name and file.
#include <functional>
#include <string>

#include "store/Banks.h"

namespace kestrix {

enum class THistoryMove {
  Moved,
  Repeat,        // the new copy equals the newest (same formats and bytes): nothing changed
  AllLocked,     // no clipboard is free to take it
  BeingChanged,  // another process is writing one of the clipboards that would move
  WriteFailed,   // the new copy or the record could not be written: nothing changed
};

// The name the new copy is written under before it moves in: beside the bank's clipboard files,
// so that it moves by a rename. `stem` + ".000".
std::string HistoryStageStem(const TBanks& banks, const TBankItem& bank);
std::string HistoryStagePath(const TBanks& banks, const TBankItem& bank);

// Writes the new copy through `writeStage` (to HistoryStagePath) and moves it into `bank` as one
// operation under the intent record: a kill at any point leaves the history as it was or as it
// becomes, never a mix. The loaded slots and header follow; the bank file's header is written.
THistoryMove MoveIntoHistory(TBanks& banks, TBankItem& bank,
                             const std::function<bool(const std::string& stagePath)>& writeStage);

// Finishes or undoes the history moves that a killed process left in `appDir`, as the manager's
// start does with every operation: a move must be whole before the next one begins. Other
// operations' records are left to the manager.
void FinishInterruptedHistoryMoves(const std::string& appDir);

// True when two clipboard files hold the same formats with the same bytes (their descriptions
// and origins aside).
bool SameClipData(const std::string& a, const std::string& b);

}  // namespace kestrix
