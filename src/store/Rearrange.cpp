#include "store/Rearrange.h"

#include <utility>

#include "store/FileIo.h"

namespace kestrix {

int SizeKey(const TClipSlot& slot) { return slot.Size; }

int DateKey(const TClipSlot& slot) {
  const TLocalTime t = DecodeDateTime(slot.Date);
  return (((t.Year * 12 + t.Month) * 31 + t.Day) * 24 + t.Hour) * 60 + t.Minute;
}

int TypeKey(const TClipSlot& slot) {
  if (slot.Size == 0) return 0;
  switch (slot.ClipType) {
    case ctText: return 5000;
    case ctGraphics: return 4000;
    case ctRTF: return 3000;
    case ctHTML: return 2000;
    default: return 1000;
  }
}

void RearrangeClips(TBanks& banks, TBankItem& bank, TClipKey key, bool descending) {
  if (!bank.HasRight(baCopying)) return;
  // The temporary name lies beside the clipboard files: a rename cannot cross file systems, and a
  // shared bank's directory is often on another one than the program's.
  const std::string temp = banks.BankDirectory(bank) + "rename.tmp";
  // A file left over from an interrupted run would make the first rename of an exchange fail.
  RemoveFile(temp);
  for (int i = 0; i < MaxClips; ++i) {
    int best = key(bank.Slots[i]);
    int bestIndex = i;
    for (int j = i; j < MaxClips; ++j) {
      const int k = key(bank.Slots[j]);
      if (descending ? k > best : k < best) {
        best = k;
        bestIndex = j;
      }
    }
    if (bestIndex == i) continue;
    const std::string fileI = banks.ClipFilePath(bank, i);
    const std::string fileBest = banks.ClipFilePath(bank, bestIndex);
    // A rename whose source is missing fails harmlessly: an empty clipboard has no file. When
    // the file of i exists but cannot be moved aside, the exchange is not made at all, since
    // the next rename would overwrite it.
    if (!RenameFile(fileI, temp) && FileExists(fileI)) continue;
    if (!RenameFile(fileBest, fileI) && FileExists(fileBest)) {
      // The file of bestIndex cannot take its new name: the file of i goes back, and neither
      // clipboard moves, rather than leaving a file in the temporary that the next exchange
      // would overwrite.
      RenameFile(temp, fileI);
      continue;
    }
    RenameFile(temp, fileBest);
    std::swap(bank.Slots[i], bank.Slots[bestIndex]);
    std::swap(bank.Header.Clips[i], bank.Header.Clips[bestIndex]);
  }
  bank.Modified = 1;
}

}  // namespace kestrix
