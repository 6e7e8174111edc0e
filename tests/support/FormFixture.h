#pragma once
// A main window over the scripted host services and a fixture AppDir made by the test:
// "options.dat" and banks in LOCAL/.
#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "options/Options.h"
#include "store/BankFiles.h"
#include "base/FieldText.h"
#include "support/BankFixture.h"
#include "support/ScriptedPlatform.h"
#include "support/TempDir.h"
#include "support/FormControls.h"

namespace kestrix::test {

// True when the bank file holds the bank's header as the window has it: commands that change
// names or locks write it at once.
inline bool HeaderOnDisk(const TForm1& form, const TBankItem& bank) {
  TBankHeader stored{};
  return ReadBankHeader(form.Banks().BankFilePath(bank.Entry), stored).Ok() &&
         std::memcmp(&stored, &bank.Header, sizeof stored) == 0 && bank.Modified == 0;
}

class FormTest : public ::testing::Test {
 protected:
  FormTest() {
    std::filesystem::create_directory(Local());
    // The close writes the launcher's autostart entry: into the test's folder, never the user's.
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  }
  ~FormTest() override { form.reset(); }

  std::string Local() const { return home / "LOCAL/"; }

  // Writes "options.dat" with the defaults, `currentBank` and these banks.
  void WriteOptions(int currentBank, const std::vector<TBankListEntry>& entries,
                    const std::function<void(TOptionsRecord&)>& tweak = {}) {
    TOptionsRecord options;
    SetDefaultOptions(options);
    options.CurrentBank = currentBank;
    options.BankCount = static_cast<std::int32_t>(entries.size());
    if (tweak) tweak(options);
    WriteOptionsFile(home / "options.dat", options, entries);
  }

  // A local bank with the given clipboard names, and text clipboards in `filled`.
  TBankListEntry MakeBank(const std::string& name, std::uint8_t kind = bkLocal,
                          std::uint8_t access = 0, const std::vector<std::string>& clipNames = {},
                          const std::vector<int>& filled = {}) {
    auto header = MakeHeader(name, clipNames);
    header.Access = access;
    WriteBank(Local(), header);
    for (int i : filled)
      WriteTextClip(Local() + name + ".00" + std::to_string(i), "text " + std::to_string(i));
    return MakeEntry(name, kind);
  }

  TForm1& Start() {
    form.Make(platform.Platform, home.Path());
    form->show();
    QApplication::setActiveWindow(form.get());
    QApplication::processEvents();
    return *form;
  }

  TTempDir home;
  TTestPlatform platform;
  TFormHandle form;
};

}  // namespace kestrix::test
