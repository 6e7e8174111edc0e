#pragma once
// The options record and its file "options.dat": every setting, the personal card, the main
// window's layout and the stored bank list. The launcher reads the same file, so the layout is
// fixed to the byte.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/OptionsWindow.h"
#include "store/Banks.h"

namespace kestrix {

inline constexpr int CardFieldCount = 20;
inline constexpr char OptionsFileName[] = "options.dat";
inline constexpr char OptionsSignature[] = "Kestrix Options";  // 15 characters + zero

enum THotKeyModifiers : std::int32_t { hmAlt = 1, hmCtrl = 2, hmShift = 4 };
enum TWindowStateCode : std::uint8_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

#pragma pack(push, 1)

// One launcher shortcut: a virtual-key code (letters as their upper-case character code) and
// the modifier bits of THotKeyModifiers.
struct THotKeyDef {
  std::int32_t Key;
  std::int32_t Modifiers;
};

struct TOptionsRecord {
  char Signature[16];
  std::int32_t CurrentBank;
  std::uint8_t Autostart;
  std::uint8_t Gap21[3];
  std::int32_t DescriptionLength;
  std::uint8_t NotifyOnCopy;
  std::uint8_t DigitShortcuts;
  std::uint8_t Gap30[2];
  THotKeyDef CopyHotKey;
  THotKeyDef PasteHotKey;
  THotKeyDef CopyEmptyHotKey;
  THotKeyDef CardHotKey;
  THotKeyDef BankChangeHotKey;
  std::int32_t LauncherClipCount;
  char CardContents[CardFieldCount][257];
  char CardNames[CardFieldCount][257];
  std::int32_t BankCount;
  char ViewerFontName[260];
  std::int32_t ViewerFontSize;
  char TextEditor[261];
  char PictureEditor[261];
  char RtfEditor[261];
  std::uint8_t UseDefaultTextEditor;
  std::uint8_t UseDefaultPictureEditor;
  std::uint8_t UseDefaultRtfEditor;
  std::uint8_t Gap11410[2];
  std::int32_t WindowLeft;
  std::int32_t WindowTop;
  std::int32_t WindowWidth;  // 0: no layout was ever saved
  std::int32_t WindowHeight;
  std::int32_t TreePanelWidth;
  std::int32_t GridHeight;
  std::int32_t ColumnWidths[GridLayoutColumns];
  std::uint8_t WindowState;  // TWindowStateCode
  std::uint8_t Gap11457[3];
};

#pragma pack(pop)

inline constexpr std::size_t OptionsRecordSize = 11460;

static_assert(sizeof(THotKeyDef) == 8);
static_assert(offsetof(THotKeyDef, Key) == 0);
static_assert(offsetof(THotKeyDef, Modifiers) == 4);

static_assert(sizeof(TOptionsRecord) == OptionsRecordSize);
static_assert(sizeof(OptionsSignature) == 16);
static_assert(offsetof(TOptionsRecord, Signature) == 0);
static_assert(offsetof(TOptionsRecord, CurrentBank) == 16);
static_assert(offsetof(TOptionsRecord, Autostart) == 20);
static_assert(offsetof(TOptionsRecord, Gap21) == 21);
static_assert(offsetof(TOptionsRecord, DescriptionLength) == 24);
static_assert(offsetof(TOptionsRecord, NotifyOnCopy) == 28);
static_assert(offsetof(TOptionsRecord, DigitShortcuts) == 29);
static_assert(offsetof(TOptionsRecord, Gap30) == 30);
static_assert(offsetof(TOptionsRecord, CopyHotKey) == 32);
static_assert(offsetof(TOptionsRecord, PasteHotKey) == 40);
static_assert(offsetof(TOptionsRecord, CopyEmptyHotKey) == 48);
static_assert(offsetof(TOptionsRecord, CardHotKey) == 56);
static_assert(offsetof(TOptionsRecord, BankChangeHotKey) == 64);
static_assert(offsetof(TOptionsRecord, LauncherClipCount) == 72);
static_assert(offsetof(TOptionsRecord, CardContents) == 76);
static_assert(sizeof(TOptionsRecord::CardContents) == 5140);
static_assert(offsetof(TOptionsRecord, CardNames) == 5216);
static_assert(sizeof(TOptionsRecord::CardNames) == 5140);
static_assert(offsetof(TOptionsRecord, BankCount) == 10356);
static_assert(offsetof(TOptionsRecord, ViewerFontName) == 10360);
static_assert(offsetof(TOptionsRecord, ViewerFontSize) == 10620);
static_assert(offsetof(TOptionsRecord, TextEditor) == 10624);
static_assert(offsetof(TOptionsRecord, PictureEditor) == 10885);
static_assert(offsetof(TOptionsRecord, RtfEditor) == 11146);
static_assert(offsetof(TOptionsRecord, UseDefaultTextEditor) == 11407);
static_assert(offsetof(TOptionsRecord, UseDefaultPictureEditor) == 11408);
static_assert(offsetof(TOptionsRecord, UseDefaultRtfEditor) == 11409);
static_assert(offsetof(TOptionsRecord, Gap11410) == 11410);
static_assert(offsetof(TOptionsRecord, WindowLeft) == 11412);
static_assert(offsetof(TOptionsRecord, WindowTop) == 11416);
static_assert(offsetof(TOptionsRecord, WindowWidth) == 11420);
static_assert(offsetof(TOptionsRecord, WindowHeight) == 11424);
static_assert(offsetof(TOptionsRecord, TreePanelWidth) == 11428);
static_assert(offsetof(TOptionsRecord, GridHeight) == 11432);
static_assert(offsetof(TOptionsRecord, ColumnWidths) == 11436);
static_assert(offsetof(TOptionsRecord, WindowState) == 11456);
static_assert(offsetof(TOptionsRecord, Gap11457) == 11457);

// The launcher's five shortcuts as a fresh record and the Launcher page's "Defaults" hold them:
// the described letters with Ctrl+Alt, since Ctrl+letter alone is every program's own (bold,
// print, quit, close tab). Shortcuts stored in an options file are used as they are.
inline constexpr std::int32_t DefaultHotKeyModifiers = hmCtrl | hmAlt;
struct TLauncherHotKeys {
  THotKeyDef Paste, Copy, CopyEmpty, Card, BankChange;
};
TLauncherHotKeys DefaultLauncherHotKeys();

// Zeroes the whole record, then sets the signature, the default card names and every default.
void SetDefaultOptions(TOptionsRecord& options);

// The record and the bank list of "options.dat": as the file holds them, or as a process last
// read or wrote them (the entries then being those it keeps track of), which tells its own
// changes from others' when it writes the file again (OptionsMerge.h).
struct TOptionsFileContents {
  TOptionsRecord Record{};
  std::vector<TBankListEntry> Banks;
};

// What reading the options file gave: the record, the bank list and the bank to select.
struct TLoadedOptions {
  TOptionsRecord Options{};
  std::unique_ptr<TBanks> Banks;
  // The record as read and every entry the file lists, also those whose bank could not be
  // loaded (they leave the list at the next save). The loaded banks are marked as listed.
  TOptionsFileContents Base;
  // Only when banks are listed: the index of the bank to select, or -1 for the banks root.
  std::optional<int> BankToSelect;
  // The errors to show ("Error" boxes), in the order they arose.
  std::vector<std::string> Errors;
};

// Which bank node a stored `CurrentBank` selects in a list of `count` banks (count > 0): that
// bank, the first when it names none, or -1 for the banks root.
int BankToSelect(std::int32_t currentBank, int count);

// Reads `appDir` + "options.dat" and loads the banks it lists (AppDir is the bank list's). With
// no file: the defaults, silently.
TLoadedOptions LoadOptions(const std::string& appDir);

// The options part of the main window's close (the autostart entry is the platform's): the
// window layout and card contents into `options`, the modified bank headers, then AppDir +
// "options.dat" as SaveBankList writes it. Returns the errors to show, in order.
std::vector<std::string> SaveOptions(TOptionsRecord& options, TBanks& banks, IOptionsWindow& window,
                                     TOptionsFileContents& base, std::string* keptAs = nullptr);

// Writes AppDir + "options.dat" whole (record and list together, or the old file stays): under
// the lock of the options file, what it holds now with this program's own changes since `base`
// applied (OptionsMerge.h), so that no bank another process listed is dropped. Done after every
// command that changes the bank list, so that a crash later loses neither a new bank nor a name
// it took. Afterwards `options` holds the record as written, `base` what was written, and every
// bank is marked as listed. A file there that could not be read is kept beside first; `keptAs`
// receives its new name. Returns the errors to show.
std::vector<std::string> SaveBankList(TOptionsRecord& options, TBanks& banks,
                                      TOptionsFileContents& base, std::string* keptAs = nullptr);

// Copies the window's geometry into the record, and back. Restoring fits a saved layout to the
// screen, and the panel, grid and column sizes to the window.
void SaveWindowLayout(TOptionsRecord& options, const IWindowGeometry& window);
void RestoreWindowLayout(const TOptionsRecord& options, IWindowGeometry& window);

// Text fields of the record as UTF-8 (bytes that are not UTF-8 read as Windows-1252).
std::string CardName(const TOptionsRecord& options, int field);
std::string CardContentsText(const TOptionsRecord& options, int field);
std::string ViewerFontName(const TOptionsRecord& options);
// Stores a card name, cut on a character boundary to at most 256 bytes.
void SetCardName(TOptionsRecord& options, int field, std::string_view name);

}  // namespace kestrix
