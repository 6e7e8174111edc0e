#include "options/Options.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "base/FieldText.h"
#include "base/FileIo.h"
#include "options/OptionsMerge.h"
#include "store/Banks.h"

namespace kestrix {

namespace {

constexpr const char* DefaultCardNames[CardFieldCount] = {
    "Name",    "Last name", "Company", "Address", "City",    "State/Province", "Zip/Country",
    "Phone",   "Fax",       "E-mail",  "unnamed", "unnamed", "unnamed",        "unnamed",
    "unnamed", "unnamed",   "unnamed", "unnamed", "unnamed", "unnamed"};

// The bank entries behind the record; only whole entries that the file really holds are read,
// whatever `BankCount` claims.
// The entries the file holds, up to `bankCount`; none, with `error` set, when they cannot be read.
std::vector<TBankListEntry> ReadBankEntries(TReadFile& file, std::int32_t bankCount,
                                            std::optional<int>& error) {
  std::uint64_t stored = file.Size() > OptionsRecordSize
                             ? (file.Size() - OptionsRecordSize) / sizeof(TBankListEntry)
                             : 0;
  std::size_t count = static_cast<std::size_t>(
      std::min<std::uint64_t>(stored, static_cast<std::uint64_t>(bankCount)));
  std::vector<TBankListEntry> entries(count);
  if (count > 0 && !(file.Seek(OptionsRecordSize) &&
                     file.ReadExact(entries.data(), count * sizeof(TBankListEntry)))) {
    error = file.Error();
    return {};
  }
  return entries;
}

}  // namespace

int BankToSelect(std::int32_t currentBank, int count) {
  if (currentBank == -1) return -1;
  if (currentBank < -1 || currentBank > count - 1) return 0;
  return currentBank;
}

TLauncherHotKeys DefaultLauncherHotKeys() {
  auto key = [](char letter) { return THotKeyDef{letter, DefaultHotKeyModifiers}; };
  return {key('Q'), key('W'), key('E'), key('P'), key('B')};
}

void SetDefaultOptions(TOptionsRecord& options) {
  std::memset(&options, 0, sizeof options);
  std::memcpy(options.Signature, OptionsSignature, sizeof OptionsSignature);
  options.CurrentBank = 0;
  options.Autostart = 1;
  options.DescriptionLength = 64;
  options.NotifyOnCopy = 1;
  options.DigitShortcuts = 1;
  const TLauncherHotKeys hotKeys = DefaultLauncherHotKeys();
  options.PasteHotKey = hotKeys.Paste;
  options.CopyHotKey = hotKeys.Copy;
  options.CopyEmptyHotKey = hotKeys.CopyEmpty;
  options.CardHotKey = hotKeys.Card;
  options.BankChangeHotKey = hotKeys.BankChange;
  options.LauncherClipCount = 20;
  for (int i = 0; i < CardFieldCount; ++i) SetFieldText(options.CardNames[i], DefaultCardNames[i]);
  options.BankCount = 0;
  SetFieldText(options.ViewerFontName, "MS Sans Serif");
  options.ViewerFontSize = 8;
}

TLoadedOptions LoadOptions(const std::string& appDir) {
  TLoadedOptions loaded;
  loaded.Banks = std::make_unique<TBanks>(appDir);
  TOptionsRecord& options = loaded.Options;
  std::memset(&options, 0, sizeof options);
  const std::string path = appDir + OptionsFileName;
  TReadFile file(path);
  if (!file.IsOpen()) {
    SetDefaultOptions(options);
    // No file is a first start; one that is there but cannot be opened is the user's to know of.
    if (file.Error() != 0 && file.Error() != ENOENT)
      loaded.Errors.push_back(CannotReadText(path, file.Error()));
    return loaded;
  }
  // A short file fills only what it holds; the rest of the record stays zero.
  std::size_t recordBytes =
      static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), OptionsRecordSize));
  if (!file.ReadExact(&options, recordBytes)) {
    SetDefaultOptions(options);
    loaded.Errors.push_back(CannotReadText(path, file.Error()));
    return loaded;
  }
  if (std::memcmp(options.Signature, OptionsSignature, sizeof OptionsSignature) != 0) {
    file.Close();
    SetDefaultOptions(options);
    loaded.Errors.push_back("Invalid header in options file");
    return loaded;
  }
  if (options.BankCount > 0) {
    try {
      std::optional<int> readError;
      std::vector<TBankListEntry> entries = ReadBankEntries(file, options.BankCount, readError);
      if (readError) {
        loaded.Errors.push_back(CannotReadText(path, *readError));
      } else {
        auto missing = loaded.Banks->LoadBanks(entries.data(), static_cast<int>(entries.size()));
        loaded.Errors.insert(loaded.Errors.end(), missing.begin(), missing.end());
        for (int i = 0; i < loaded.Banks->BankCount(); ++i) loaded.Banks->MarkListed(i);
        loaded.Base.Banks = std::move(entries);
      }
    } catch (const std::bad_alloc&) {
      loaded.Errors.push_back("Out of memory, cannot complete options reading");
    }
  }
  file.Close();
  loaded.Base.Record = options;
  const int count = loaded.Banks->BankCount();
  if (count > 0) loaded.BankToSelect = BankToSelect(options.CurrentBank, count);
  return loaded;
}

std::vector<std::string> SaveOptions(TOptionsRecord& options, TBanks& banks, IOptionsWindow& window,
                                     TOptionsFileContents& base, std::string* keptAs,
                                     std::vector<std::string>* refusals) {
  SaveWindowLayout(options, window);
  for (int i = 0; i < CardFieldCount; ++i) {
    // An unchanged value keeps its stored bytes, so text in another encoding survives.
    std::string text = window.CardContents(i);
    if (text != CardContentsText(options, i)) SetFieldText(options.CardContents[i], text);
  }
  // A shared bank another machine is changing keeps its changes for the next save; the user is
  // told, and the list is saved all the same.
  std::vector<std::string> refused = banks.SaveModified();
  std::vector<std::string> errors = SaveBankList(options, banks, base, keptAs);
  if (refusals) {
    *refusals = std::move(refused);
  } else {
    errors.insert(errors.begin(), refused.begin(), refused.end());
  }
  return errors;
}

std::vector<std::string> SaveBankList(TOptionsRecord& options, TBanks& banks,
                                      TOptionsFileContents& base, std::string* keptAs) {
  options.BankCount = banks.BankCount();
  std::vector<TOurBank> ours;
  std::vector<TBankListEntry> entries;
  TOptionsFileContents contents;
  TLockedOptionsFile file(banks.AppDir());
  try {
    entries = banks.StoreEntries();
    for (int i = 0; i < banks.BankCount(); ++i)
      ours.push_back({banks.EntryAt(i), banks.ListedAt(i)});
    // No file, or one we cannot read (it is kept aside): ours is all there is.
    contents = file.Now() ? MergeOptionsFile(base, options, ours, *file.Now())
                          : TOptionsFileContents{options, entries};
  } catch (const std::bad_alloc&) {
    // Record and entries go to disk together or not at all: a file never claims more entries
    // than it holds, and the old file keeps the bank list.
    return {"Cannot allocate memory for saving options"};
  }
  const bool written = file.Write(contents);
  if (keptAs) *keptAs = file.KeptAs();
  if (!written) return {"Cannot save options, file I/O error"};
  contents.Record.BankCount = static_cast<std::int32_t>(contents.Banks.size());
  options = contents.Record;
  base.Record = contents.Record;
  base.Banks = std::move(entries);
  for (int i = 0; i < banks.BankCount(); ++i) banks.MarkListed(i);
  return {};
}

void SaveWindowLayout(TOptionsRecord& options, const IWindowGeometry& window) {
  TWindowBounds bounds = window.Bounds();
  options.WindowLeft = bounds.Left;
  options.WindowTop = bounds.Top;
  options.WindowWidth = bounds.Width;
  options.WindowHeight = bounds.Height;
  options.WindowState = static_cast<std::uint8_t>(window.State());
  options.TreePanelWidth = window.TreePanelWidth();
  options.GridHeight = window.GridHeight();
  for (int i = 0; i < GridLayoutColumns; ++i) options.ColumnWidths[i] = window.ColumnWidth(i);
}

namespace {

// Where no screen is known, a layout is fitted to this much.
constexpr int FallbackScreenWidth = 1920, FallbackScreenHeight = 1080;

int FitInto(int value, int low, int high) { return std::clamp(value, low, std::max(low, high)); }

// A saved frame larger than the screen, or partly off it, is made to fit: a file from another
// screen, or a damaged one, must not make a window the size of gigabytes.
TWindowBounds FitOnScreen(TWindowBounds bounds, int screenWidth, int screenHeight) {
  bounds.Width = FitInto(bounds.Width, 1, screenWidth);
  bounds.Height = FitInto(bounds.Height, 1, screenHeight);
  bounds.Left = FitInto(bounds.Left, 0, screenWidth - bounds.Width);
  bounds.Top = FitInto(bounds.Top, 0, screenHeight - bounds.Height);
  return bounds;
}

}  // namespace

void RestoreWindowLayout(const TOptionsRecord& options, IWindowGeometry& window) {
  if (options.WindowWidth == 0) {
    TWindowBounds bounds = window.Bounds();
    bounds.Left = (window.ScreenWidth() - bounds.Width) / 2;
    bounds.Top = (window.ScreenHeight() - bounds.Height) / 2;
    window.SetBounds(bounds);
    return;
  }
  const int screenWidth = window.ScreenWidth() > 0 ? window.ScreenWidth() : FallbackScreenWidth;
  const int screenHeight = window.ScreenHeight() > 0 ? window.ScreenHeight() : FallbackScreenHeight;
  // A state byte this program does not know is taken as normal.
  int state = options.WindowState <= wsMaximized ? int{options.WindowState} : int{wsNormal};
  // The panels and columns are fitted to the frame they will have: the saved one when normal,
  // at most the screen otherwise.
  int width = screenWidth, height = screenHeight;
  if (state == wsNormal) {
    const TWindowBounds bounds = FitOnScreen(
        {options.WindowLeft, options.WindowTop, options.WindowWidth, options.WindowHeight},
        screenWidth, screenHeight);
    window.SetBounds(bounds);
    width = bounds.Width;
    height = bounds.Height;
  }
  window.SetState(state);
  window.SetTreePanelWidth(FitInto(options.TreePanelWidth, 0, width));
  window.SetGridHeight(FitInto(options.GridHeight, 0, height));
  for (int i = 0; i < GridLayoutColumns; ++i)
    window.SetColumnWidth(i, FitInto(options.ColumnWidths[i], 0, width));
}

std::string CardName(const TOptionsRecord& options, int field) {
  return DecodeStoredText(FieldText(options.CardNames[field]));
}

std::string CardContentsText(const TOptionsRecord& options, int field) {
  return DecodeStoredText(FieldText(options.CardContents[field]));
}

std::string ViewerFontName(const TOptionsRecord& options) {
  return DecodeStoredText(FieldText(options.ViewerFontName));
}

void SetCardName(TOptionsRecord& options, int field, std::string_view name) {
  SetFieldText(options.CardNames[field], name);
}

}  // namespace kestrix
