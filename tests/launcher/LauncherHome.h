#pragma once
// An AppDir for the launcher: "options.dat" listing local banks, and their files.
#include <cstring>
#include <string>
#include <vector>

#include <filesystem>

#include "options/Options.h"
#include "platform/ClipTransfer.h"
#include "base/FieldText.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix::test {

struct TLauncherHome {
  TTempDir Dir;
  TOptionsRecord Options{};

  TLauncherHome() {
    SetDefaultOptions(Options);
    std::filesystem::create_directory(Local());
  }
  std::string Local() const { return Dir / "LOCAL/"; }
  // The file of clipboard `number` of a local bank.
  std::string Clip(const std::string& bank, int number) const {
    return Local() + bank + ".00" + std::to_string(number);
  }
  // Writes the options with `banks` as the bank list (their bank files are written apart).
  void WriteOptions(const std::vector<std::string>& banks) {
    Options.BankCount = static_cast<std::int32_t>(banks.size());
    std::vector<std::uint8_t> bytes(sizeof Options);
    std::memcpy(bytes.data(), &Options, sizeof Options);
    for (const std::string& name : banks) {
      const TBankListEntry entry = MakeEntry(name);
      const auto* p = reinterpret_cast<const std::uint8_t*>(&entry);
      bytes.insert(bytes.end(), p, p + sizeof entry);
    }
    // Replaced whole, as every program that saves it does.
    const std::string temporary = Dir / "options.dat.new";
    WriteBytes(temporary, bytes);
    std::filesystem::rename(temporary, Dir / OptionsFileName);
  }
  // A bank "work" with clipboard names and locks; clipboards listed in `texts` hold that text.
  void WriteWorkBank(const std::vector<std::string>& clipNames, std::vector<int> locked,
                     const std::vector<std::pair<int, std::string>>& texts) {
    TBankHeader header = MakeHeader("work", clipNames);
    for (int number : locked) header.Clips[number].Flags = cfLocked;
    WriteBank(Local(), header);
    for (const auto& [number, text] : texts) WriteTextClip(Clip("work", number), text);
  }
};

// The text a clipboard file holds; "(none)" when it is no clipboard, "(no text)" without a text.
inline std::string StoredText(const std::string& clipFile) {
  std::vector<TStoredFormat> formats;
  if (ReadStoredFormats(clipFile, formats) != TPutResult::Put) return "(none)";
  for (const TStoredFormat& f : formats)
    if (f.Id == CF_TEXT) return std::string(reinterpret_cast<const char*>(f.Data.Data()));
  return "(no text)";
}

}  // namespace kestrix::test
