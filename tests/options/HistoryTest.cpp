// The History bank: made on first use beside the user's banks, and the move that puts each new
// copy first while locked clipboards stay put.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/FieldText.h"
#include "base/FileIo.h"
#include "options/HistorySettings.h"
#include "options/Options.h"
#include "store/History.h"
#include "store/Shared.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;

class History : public ::testing::Test {
 protected:
  test::TTempDir tmp;
  const std::string app = tmp / "app/";
  const std::string local = app + "LOCAL/";

  void SetUp() override { fs::create_directories(local); }

  std::vector<std::string> ListedFiles() const {
    std::vector<std::string> names;
    const TLoadedOptions loaded = LoadOptions(app);
    for (int i = 0; i < loaded.Banks->BankCount(); ++i)
      names.push_back(loaded.Banks->BankAt(i)->FileName());
    return names;
  }

  // A copy of `text` moved in as another program's newest copy.
  THistoryMove Copy(TBanks& banks, TBankItem& bank, const std::string& text) {
    return MoveIntoHistory(banks, bank, [&](const std::string& stage) {
      test::WriteTextClip(stage, text);
      return true;
    });
  }

  static std::string Text(const TBanks& banks, const TBankItem& bank, int number) {
    const auto bytes = ReadWholeFile(banks.ClipFilePath(bank, number));
    if (!bytes) return "";
    // The text block follows the header, the format count, its number and its size.
    const std::string all(bytes->begin(), bytes->end());
    return all.substr(ClipFileHeaderSize + 8, all.size() - ClipFileHeaderSize - 9);
  }
};

TEST_F(History, FirstUseMakesAndListsTheBankAndAUsersBankOfThatNameKeepsIt) {
  struct TCase {
    const char* what;
    std::vector<std::string> userBanks;
    std::vector<std::string> listed;  // afterwards
  };
  const TCase cases[] = {
      {"a first start, no options file", {}, {"History"}},
      {"the user has a bank History", {"Work", "History"}, {"Work", "History", "History (2)"}},
      {"history.clb in another case", {"history"}, {"history", "History (2)"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(app);
    fs::create_directories(local);
    std::vector<TBankListEntry> entries;
    for (const auto& name : c.userBanks) {
      test::WriteBank(local, name);
      entries.push_back(test::MakeEntry(name));
    }
    if (!entries.empty()) {
      TOptionsRecord options;
      SetDefaultOptions(options);
      options.BankCount = static_cast<std::int32_t>(entries.size());
      test::WriteOptionsFile(app + OptionsFileName, options, entries);
    }
    TLoadedOptions loaded = LoadOptions(app);
    THistorySettings settings = LoadHistorySettings(app);
    std::string error;
    const TBankItem* bank = FindOrMakeHistoryBank(*loaded.Banks, settings, error);
    ASSERT_NE(bank, nullptr) << error;
    EXPECT_EQ(bank->FileName(), c.listed.back());
    EXPECT_EQ(ListedFiles(), c.listed);
    // The settings file names it: the next start finds the same bank, and makes none.
    EXPECT_EQ(LoadHistorySettings(app).Bank, c.listed.back());
    TLoadedOptions again = LoadOptions(app);
    THistorySettings reread = LoadHistorySettings(app);
    EXPECT_EQ(FindOrMakeHistoryBank(*again.Banks, reread, error)->FileName(), c.listed.back());
    EXPECT_EQ(ListedFiles(), c.listed);
    EXPECT_FALSE(FileExists(app + OptionsFileName + ".bad-1"));
  }
}

TEST_F(History, SettingsFileIsReadAsUntrustedAndWrittenWhole) {
  EXPECT_EQ(LoadHistorySettings(app), THistorySettings{});  // no file: the defaults
  THistorySettings set;
  set.Keep = false;
  set.Paused = true;
  set.LimitMb = 3;
  set.Bank = "History (2)";
  ASSERT_TRUE(SaveHistorySettings(app, set));
  EXPECT_EQ(LoadHistorySettings(app), set);
  // Values not understood leave the defaults; a name that is no bank name is not taken.
  test::WriteBytes(
      app + HistorySettingsFileName,
      test::Bytes("keep=yes\npaused=2\nlimit-mb=-1\nbank=../x\nnoise\nlimit-mb=99999999999\n"));
  EXPECT_EQ(LoadHistorySettings(app), THistorySettings{});
}

TEST_F(History, NewCopiesComeFirstAndPassAroundALockedClipboard) {
  TLoadedOptions loaded = LoadOptions(app);
  THistorySettings settings;
  std::string error;
  TBankItem* bank = FindOrMakeHistoryBank(*loaded.Banks, settings, error);
  ASSERT_NE(bank, nullptr) << error;
  TBanks& banks = *loaded.Banks;
  for (const char* text : {"one", "two", "three"})
    ASSERT_EQ(Copy(banks, *bank, text), THistoryMove::Moved);
  EXPECT_EQ(Text(banks, *bank, 0), "three");
  EXPECT_EQ(Text(banks, *bank, 1), "two");
  EXPECT_EQ(Text(banks, *bank, 2), "one");
  EXPECT_EQ(bank->Slots[2].Size, bank->Slots[0].Size - 2);

  // Clipboard 1 pinned, with a name: it stays, and the copies go around it.
  banks.SetClipLock(bank, 1, true);
  banks.RenameClip(bank, 1, "pinned");
  banks.RenameClip(bank, 0, "named three");
  ASSERT_TRUE(banks.SaveBankHeader(*bank));
  EXPECT_EQ(Copy(banks, *bank, "four"), THistoryMove::Moved);
  EXPECT_EQ(Copy(banks, *bank, "four"), THistoryMove::Repeat);
  EXPECT_EQ(Text(banks, *bank, 0), "four");
  EXPECT_EQ(Text(banks, *bank, 1), "two");
  EXPECT_EQ(Text(banks, *bank, 2), "three");
  EXPECT_EQ(Text(banks, *bank, 3), "one");
  EXPECT_EQ(Text(banks, *bank, 4), "");
  // Names go with their clipboards, and the file says so too.
  TLoadedOptions reread = LoadOptions(app);
  const TBankItem& onDisk = *reread.Banks->BankAt(HistoryBankIndex(*reread.Banks, settings));
  EXPECT_EQ(onDisk.ClipName(1), "pinned");
  EXPECT_TRUE(onDisk.IsLocked(1));
  EXPECT_EQ(onDisk.ClipName(2), "named three");
  EXPECT_FALSE(onDisk.IsLocked(2));
  EXPECT_EQ(onDisk.Slots[3].Size, bank->Slots[3].Size);

  // Ten more: the oldest unlocked ones drop out, the pinned one stays.
  for (int i = 0; i < 10; ++i) Copy(banks, *bank, "more " + std::to_string(i));
  EXPECT_EQ(Text(banks, *bank, 0), "more 9");
  EXPECT_EQ(Text(banks, *bank, 9), "more 1");
  EXPECT_EQ(Text(banks, *bank, 1), "two");
  EXPECT_EQ(fs::directory_iterator(local) == fs::directory_iterator(), false);
  for (const auto& item : fs::directory_iterator(local))
    EXPECT_FALSE(item.path().filename().string().starts_with(TempFilePrefix)) << item.path();
  for (const auto& item : fs::directory_iterator(app))
    EXPECT_FALSE(item.path().filename().string().starts_with(TempFilePrefix)) << item.path();

  banks.LockAll(bank, true);
  EXPECT_EQ(Copy(banks, *bank, "nowhere"), THistoryMove::AllLocked);
}

}  // namespace
}  // namespace kestrix
