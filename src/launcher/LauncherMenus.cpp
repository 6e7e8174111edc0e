#include "launcher/LauncherMenus.h"

#include <algorithm>

#include "base/FieldText.h"
#include "search/FindClipboards.h"
#include "store/Shared.h"

namespace kestrix {

namespace {

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

std::string ClipRow(int number, const std::string& name, const std::string& description) {
  std::string text = "&" + std::to_string(number) + "  " + MenuSafe(name);
  if (!description.empty()) text += "  " + MenuSafe(description);
  return text;
}

std::string SlotDescription(const TClipSlot& slot, const TOptionsRecord& options) {
  return CutDescription(DecodeStoredText(FieldText(slot.Description)), options.DescriptionLength);
}

}  // namespace

std::string CutDescription(std::string_view text, int length) {
  if (length <= 0) return {};
  // Stored descriptions were decoded to UTF-8 before they get here, so counting lead bytes
  // counts characters.
  int characters = 0;
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    if (IsContinuationByte(static_cast<unsigned char>(text[end]))) continue;
    if (characters == length) break;
    ++characters;
  }
  return std::string(text.substr(0, end));
}

std::string MenuSafe(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (char c : text) {
    if (c == '&') {
      safe += "&&";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      safe += ' ';
    } else {
      safe += c;
    }
  }
  return safe;
}

std::string ClipDisplayName(const TBankItem& bank, int number) {
  std::string name = DecodeStoredText(FieldText(bank.Header.Clips[number].Name));
  return name.empty() ? DefaultClipName(number) : name;
}

int PasteMenuLimit(const TOptionsRecord& options) {
  const int count = options.LauncherClipCount;
  return count < 1 || count > MaxClips ? MaxClips : count;
}

std::vector<TMenuRow> PasteMenuRows(const TBankItem& bank, const TOptionsRecord& options) {
  std::vector<TMenuRow> rows;
  const std::size_t limit = static_cast<std::size_t>(PasteMenuLimit(options));
  for (int i = 0; i < MaxClips && rows.size() < limit; ++i) {
    if (bank.Slots[i].Size == 0) continue;
    rows.push_back(
        {i, ClipRow(i, ClipDisplayName(bank, i), SlotDescription(bank.Slots[i], options))});
  }
  return rows;
}

std::vector<TMenuRow> FilterClipRows(const std::vector<TMenuRow>& rows, const TBanks& banks,
                                     int bankIndex, std::string_view filter) {
  const TFindQuery query(filter);
  if (query.IsEmpty()) return rows;
  const std::vector<TFindTarget> targets = FindTargets(banks, bankIndex);
  TFindScratch scratch;
  std::vector<TMenuRow> kept;
  for (const TMenuRow& row : rows) {
    if (row.Index < 0 || static_cast<std::size_t>(row.Index) >= targets.size()) continue;
    if (FindInClipboard(query, targets[static_cast<std::size_t>(row.Index)], scratch).Matched)
      kept.push_back(row);
  }
  return kept;
}

bool CanCopyInto(const TBankItem& bank, int number) {
  return number >= 0 && number < MaxClips && !bank.IsLocked(number) && bank.HasRight(baCopying);
}

std::vector<TMenuRow> CopyMenuRows(const TBankItem& bank, const TOptionsRecord& options) {
  std::vector<TMenuRow> rows;
  for (int i = 0; i < MaxClips; ++i) {
    std::string text = bank.Slots[i].Size == 0 ? "&" + std::to_string(i) + "  (empty)"
                                               : ClipRow(i, ClipDisplayName(bank, i),
                                                         SlotDescription(bank.Slots[i], options));
    rows.push_back({i, std::move(text), CanCopyInto(bank, i)});
  }
  return rows;
}

int FirstFreeClipboard(const TBankItem& bank) {
  for (int i = 0; i < MaxClips; ++i)
    if (bank.Slots[i].Size == 0 && CanCopyInto(bank, i)) return i;
  return -1;
}

std::vector<TMenuRow> CardMenuRows(const TOptionsRecord& options) {
  std::vector<TMenuRow> rows;
  for (int i = 0; i < CardFieldCount; ++i) {
    const std::string contents = CardContentsText(options, i);
    rows.push_back(
        {i, MenuSafe(CardName(options, i)) + ": " + MenuSafe(contents), !contents.empty()});
  }
  return rows;
}

std::string BankDisplayName(const TBankItem& bank) { return DecodeStoredText(bank.FileName()); }

std::vector<TMenuRow> BankMenuRows(const TBanks& banks, int current) {
  std::vector<TMenuRow> rows;
  for (int i = 0; i < banks.BankCount(); ++i)
    rows.push_back({i, MenuSafe(BankDisplayName(*banks.BankAt(i))), true, i == current});
  return rows;
}

std::string CopiedNotice(const TBankItem& bank, int number) {
  return "Copied into clipboard " + std::to_string(number) + " of " + BankDisplayName(bank);
}

}  // namespace kestrix
