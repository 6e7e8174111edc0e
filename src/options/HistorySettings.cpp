#include "options/HistorySettings.h"

#include <charconv>
#include <string_view>

#include "base/FieldText.h"
#include "base/FileIo.h"
#include "options/Options.h"
#include "options/OptionsMerge.h"
#include "store/BankFiles.h"
#include "store/Intent.h"

namespace kestrix {

namespace {

// A settings file is a few short lines; anything larger is not one.
constexpr std::size_t LargestSettingsFile = 64 * 1024;
constexpr std::uint32_t LargestLimitMb = 4096;

bool ParseFlag(std::string_view value, bool& flag) {
  if (value != "0" && value != "1") return false;
  flag = value == "1";
  return true;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool NameListed(const TBanks& banks, std::string_view name) {
  const auto bank = std::make_unique<TBankItem>();
  for (int i = 0; i < banks.BankCount(); ++i) {
    banks.PeekBank(i, *bank);
    if (EqualIgnoringAsciiCase(bank->Name(), name) ||
        EqualIgnoringAsciiCase(bank->FileName(), name))
      return true;
  }
  return false;
}

// Adds `entry` to "options.dat" under its lock, over what the file holds now.
bool ListBank(const std::string& appDir, const TBankListEntry& entry) {
  TLockedOptionsFile file(appDir);
  TOptionsFileContents contents;
  if (file.Now()) {
    contents = *file.Now();
  } else if (FileExists(appDir + OptionsFileName)) {
    return false;  // a file that cannot be read is the manager's to keep aside, not ours
  } else {
    SetDefaultOptions(contents.Record);
  }
  for (const TBankListEntry& listed : contents.Banks)
    if (SameBank(listed, entry)) return true;
  contents.Banks.push_back(entry);
  return file.Write(std::move(contents));
}

}  // namespace

THistorySettings LoadHistorySettings(const std::string& appDir) {
  THistorySettings settings;
  TReadFile file;
  if (!file.Open(appDir + HistorySettingsFileName) || file.Size() > LargestSettingsFile)
    return settings;
  std::string text(static_cast<std::size_t>(file.Size()), '\0');
  if (!file.ReadExact(text.data(), text.size())) return settings;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, equals), value = line.substr(equals + 1);
    if (name == "keep") {
      ParseFlag(value, settings.Keep);
    } else if (name == "paused") {
      ParseFlag(value, settings.Paused);
    } else if (name == "limit-mb") {
      std::uint32_t mb = 0;
      const auto [last, error] = std::from_chars(value.data(), value.data() + value.size(), mb);
      if (error == std::errc() && last == value.data() + value.size() && mb > 0 &&
          mb <= LargestLimitMb)
        settings.LimitMb = mb;
    } else if (name == "bank") {
      if (IsValidBankName(value)) settings.Bank = std::string(value);
    }
  }
  return settings;
}

bool SaveHistorySettings(const std::string& appDir, const THistorySettings& settings) {
  const std::string text = "keep=" + std::string(settings.Keep ? "1" : "0") +
                           "\npaused=" + (settings.Paused ? "1" : "0") +
                           "\nlimit-mb=" + std::to_string(settings.LimitMb) +
                           "\nbank=" + settings.Bank + "\n";
  return WriteFileAtomically(appDir + HistorySettingsFileName, text.data(), text.size());
}

int HistoryBankIndex(const TBanks& banks, const THistorySettings& settings) {
  if (settings.Bank.empty()) return -1;
  for (int i = 0; i < banks.BankCount(); ++i) {
    const TBankListEntry& entry = banks.EntryAt(i);
    if (entry.Kind == bkLocal && entry.Directory[0] == '\0' &&
        FieldText(entry.FileName) == settings.Bank)
      return i;
  }
  return -1;
}

TBankItem* FindOrMakeHistoryBank(TBanks& banks, THistorySettings& settings, std::string& error) {
  if (const int index = HistoryBankIndex(banks, settings); index >= 0) return banks.BankAt(index);
  const std::string directory = banks.LocalBankDir();
  TBankListEntry entry{};
  entry.Kind = bkLocal;
  std::string name = settings.Bank;
  // A history bank made before and left out of the list (by a kill before the list was saved) is
  // listed again; otherwise a new one is made, under a name no bank has.
  const bool made = name.empty() || !FileExists(directory + name + ".clb");
  TIntentRecord record(banks.AppDir());
  if (made) {
    for (int n = 1;; ++n) {
      name = HistoryBankName;
      if (n > 1) name += " (" + std::to_string(n) + ")";
      if (!BankNameTaken(directory, name) && !NameListed(banks, name)) break;
    }
    SetFieldText(entry.FileName, name);
    const TOutcome outcome = CreateListedBankFile(directory, name, {}, true, entry, record);
    if (!outcome.Ok()) {
      error = outcome.Text;
      return nullptr;
    }
  } else {
    SetFieldText(entry.FileName, name);
  }
  const std::string path = directory + name + ".clb";
  if (!ListBank(banks.AppDir(), entry)) {
    if (made) {
      RemoveFile(path);
      record.Remove();
    }
    error = "Cannot save options, file I/O error";
    return nullptr;
  }
  CompleteIntents(banks.AppDir());
  settings.Bank = name;
  SaveHistorySettings(banks.AppDir(), settings);
  TBankItem* bank = banks.LoadBank(entry, path);
  if (bank) bank->Listed = entry;
  return bank;
}

}  // namespace kestrix
