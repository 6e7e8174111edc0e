#pragma once
// What the launcher's pop-up menus list, and which clipboard a copy goes to. Plain C++: the
// Qt layer only turns the rows into menu items.
#include <string>
#include <string_view>
#include <vector>

#include "options/Options.h"
#include "store/Banks.h"

namespace kestrix {

struct TMenuRow {
  int Index = 0;     // clipboard number, card field or bank index
  std::string Text;  // with "&" access keys; a "&" of the data itself is doubled
  bool Enabled = true;
  bool Checked = false;
};

// The first `length` characters of `text` (a UTF-8 sequence counts as one character); a
// negative length counts as 0.
std::string CutDescription(std::string_view text, int length);

// Data shown in a menu item: "&" doubled, so that it makes no access key, and control
// characters (a tab would split the item) as blanks.
std::string MenuSafe(std::string_view text);

// The clipboard's name as the manager shows it: its own, or "clipboard NN".
std::string ClipDisplayName(const TBankItem& bank, int number);

// How many clipboards the paste menu lists: `LauncherClipCount`, where a count below 1 or above
// the ten clipboards a bank has lists them all.
int PasteMenuLimit(const TOptionsRecord& options);

// The paste menu: the clipboards that hold contents, in number order, at most PasteMenuLimit of
// them: "&N  name  description".
std::vector<TMenuRow> PasteMenuRows(const TBankItem& bank, const TOptionsRecord& options);

// The copy menu: all ten clipboards, "&N  name  description" or "&N  (empty)"; disabled where
// a copy is refused (CanCopyInto).
std::vector<TMenuRow> CopyMenuRows(const TBankItem& bank, const TOptionsRecord& options);

// The rows of a paste or copy menu of bank `bankIndex` whose clipboard (the row's Index) matches
// `filter` as the manager's Find matches: by name, description, text, or the text of its HTML or
// RTF. All the rows when the filter is blank. Reads the clipboard files one at a time.
std::vector<TMenuRow> FilterClipRows(const std::vector<TMenuRow>& rows, const TBanks& banks,
                                     int bankIndex, std::string_view filter);

// A copy may replace clipboard `number`: it is not locked, and a linked bank grants copying.
bool CanCopyInto(const TBankItem& bank, int number);

// The first clipboard that is empty and may be copied into; -1 when there is none.
int FirstFreeClipboard(const TBankItem& bank);

// The personal card: "name: contents" for each of the twenty fields; a field without contents
// is disabled, as there is nothing to paste.
std::vector<TMenuRow> CardMenuRows(const TOptionsRecord& options);

// The banks by the names the manager's tree shows, the current one checked.
std::vector<TMenuRow> BankMenuRows(const TBanks& banks, int current);

// The bank's name as the tree shows it.
std::string BankDisplayName(const TBankItem& bank);

// The notice after a copy: "Copied into clipboard N of BANK".
std::string CopiedNotice(const TBankItem& bank, int number);

}  // namespace kestrix
