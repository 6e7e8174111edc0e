#include "platform/HistoryCapture.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "base/FieldText.h"
#include "platform/ClipTransfer.h"
#include "store/History.h"

namespace kestrix {

namespace {

bool MarkedSecret(const TClipboardSnapshot::TFormat& format) {
  if (format.Name != PasswordHintFormatName || !format.Data) return false;
  std::string_view value(reinterpret_cast<const char*>(format.Data.Data()), format.Data.Size());
  // Offered as text: a trailing zero or line end may come with it.
  while (!value.empty() &&
         (value.back() == '\0' || std::isspace(static_cast<unsigned char>(value.back()))))
    value.remove_suffix(1);
  return value == "secret";
}

std::uint64_t SizeOf(const TClipboardSnapshot::TFormat& format) {
  return format.Spilled ? format.Spilled->Size() : format.Data.Size();
}

}  // namespace

TClipboardSnapshot ReadClipboardSnapshot(IClipboard& clipboard) {
  if (TSnapshotReader reader = clipboard.SnapshotReader()) {
    TClipboardProgress progress;
    return reader(progress);
  }
  TClipboardSnapshot snapshot;
  if (!clipboard.Open()) return snapshot;
  const int count = clipboard.CountFormats();
  snapshot.Readable = count >= 0;
  std::uint32_t format = 0;
  for (int i = 0; i < count; ++i) {
    format = clipboard.EnumFormats(format);
    if (format == 0) break;
    TClipboardSnapshot::TFormat taken;
    taken.Format = format;
    if (format >= FirstRegisteredFormat) taken.Name = clipboard.FormatName(format);
    taken.Spilled = clipboard.GetSpilled(format);
    if (!taken.Spilled) taken.Data = clipboard.GetData(format);
    if (taken.Spilled || taken.Data) snapshot.Formats.push_back(std::move(taken));
  }
  snapshot.LeftOut = clipboard.LeftOut();
  clipboard.Close();
  return snapshot;
}

THistoryRecord RecordInHistory(IClipboard& clipboard, TBanks& banks, TBankItem& bank,
                               std::uint64_t limitBytes) {
  return RecordInHistory(ReadClipboardSnapshot(clipboard), banks, bank, limitBytes);
}

THistoryRecord RecordInHistory(const TClipboardSnapshot& snapshot, TBanks& banks, TBankItem& bank,
                               std::uint64_t limitBytes) {
  if (!snapshot.Readable) return THistoryRecord::Unavailable;
  // Nothing a capture would store (only handles of other kinds, say) is an empty copy too: it
  // would push a clipboard without formats into the history.
  const bool anyStored = std::any_of(snapshot.Formats.begin(), snapshot.Formats.end(),
                                     [](const TClipboardSnapshot::TFormat& format) {
                                       return IsStoredFormat(format.Format, format.Name);
                                     });
  if (!anyStored) return THistoryRecord::Empty;
  std::uint64_t total = 0;
  for (const auto& format : snapshot.Formats) {
    if (MarkedSecret(format)) return THistoryRecord::Secret;
    if (format.Name == OwnOfferFormatName) return THistoryRecord::Ours;
    total += SizeOf(format);
  }
  if (total > limitBytes) return THistoryRecord::TooLarge;

  // Written as a capture writes a clipboard, under the stage's name beside the bank's files: a
  // bank of that file name stands for it.
  TSnapshotClipboard served(snapshot);
  TBankItem stage;
  stage.Entry = bank.Entry;
  const std::string stem = HistoryStageStem(banks, bank);
  SetFieldText(stage.Entry.FileName, stem.substr(stem.rfind('/') + 1));
  bool empty = false;
  const THistoryMove moved = MoveIntoHistory(banks, bank, [&](const std::string&) {
    const TCaptureResult captured = CaptureClipboard(served, banks, stage, 0);
    empty = captured == TCaptureResult::ClipboardEmpty;
    return captured == TCaptureResult::Captured;
  });
  switch (moved) {
    case THistoryMove::Moved: return THistoryRecord::Recorded;
    case THistoryMove::Repeat: return THistoryRecord::Repeat;
    case THistoryMove::AllLocked: return THistoryRecord::AllLocked;
    case THistoryMove::BeingChanged: return THistoryRecord::BeingChanged;
    case THistoryMove::WriteFailed: break;
  }
  return empty ? THistoryRecord::Empty : THistoryRecord::WriteFailed;
}

}  // namespace kestrix
