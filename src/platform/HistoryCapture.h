#pragma once
// Recording another program's copy into the History bank: read once, judged (secret, empty, our
// own offer, too large, the same as the newest), then written with every format as a capture
// writes it and moved in first (store/History.h).
#include <cstdint>
#include <string>

#include "platform/Clipboard.h"
#include "store/Banks.h"

namespace kestrix {

// The format through which password managers mark a copy that no history may keep; its value
// is "secret".
inline constexpr char PasswordHintFormatName[] = "x-kde-passwordManagerHint";

enum class THistoryRecord {
  Recorded,
  Repeat,        // the same formats and bytes as the newest
  Empty,         // nothing offered
  Unavailable,   // the clipboard could not be read
  Secret,        // marked secret by a password manager
  Ours,          // our own offer: a paste of the launcher or the manager
  TooLarge,      // larger than the limit
  AllLocked,     // every clipboard of the bank is locked
  BeingChanged,  // another program writes a clipboard that would move
  WriteFailed,
};

// Reads the clipboard as it is now (through its snapshot reader where it has one) and records it
// into `bank`. Copies whose formats add up to more than `limitBytes` are left out.
THistoryRecord RecordInHistory(IClipboard& clipboard, TBanks& banks, TBankItem& bank,
                               std::uint64_t limitBytes);
// The same for a snapshot already read.
THistoryRecord RecordInHistory(const TClipboardSnapshot& snapshot, TBanks& banks, TBankItem& bank,
                               std::uint64_t limitBytes);

// Reads the clipboard into a snapshot: its own reader, or Open and every format.
TClipboardSnapshot ReadClipboardSnapshot(IClipboard& clipboard);

}  // namespace kestrix
