#pragma once
// A clipboard copied (or moved) from one bank into a clipboard of another, as a drag of its row
// onto the other bank's node does: the target file is replaced whole, under the same locks a
// capture into it takes.
#include <string>

#include "store/Banks.h"

namespace kestrix {

enum class TClipCopyResult {
  Copied,
  BeingChanged,      // another program writes the source or the target, or holds the bank's lock
  SourceUnreadable,  // the source file is gone or is no clipboard file
  WriteFailed,       // the target stays as it was
};

// Copies clipboard `from` of `source` into clipboard `to` of `target` and reads the new slot;
// with `move`, `from` is emptied once the copy is in place. A refused shared bank's lock puts
// its text into `bankRefusal`; a failed write, why into `writeError` (an errno).
TClipCopyResult CopyClip(TBanks& banks, TBankItem& source, int from, TBankItem& target, int to,
                         bool move, std::string* bankRefusal = nullptr, int* writeError = nullptr);

}  // namespace kestrix
