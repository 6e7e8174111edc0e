#include <gtest/gtest.h>

#include <ostream>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "options/FakeOptionsWindow.h"
#include "options/Options.h"
#include "platform/DesktopEntry.h"
#include "platform/Autostart.h"
#include "store/Banks.h"
#include "base/FieldText.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

std::vector<std::uint8_t> RecordBytes(const TOptionsRecord& options) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&options);
  return {p, p + sizeof options};
}

class OptionsFileTest : public ::testing::Test {
 protected:
  OptionsFileTest() : banks(std::make_unique<TBanks>(home.Path())) {
    fs::create_directory(home / "LOCAL");
    fs::create_directory(home / "config");
    // The launcher the autostart entry names.
    test::WriteBytes(programs / "kestrix", test::Bytes("#!/bin/sh\n"));
    fs::permissions(programs / "kestrix", fs::perms::owner_all);
  }
  std::string local() const { return home / "LOCAL/"; }
  std::string optionsPath() const { return home / "options.dat"; }
  // HOME and XDG_CONFIG_HOME of the test, never the real user's.
  TEnvLookup Env() const {
    std::string config = home / "config";
    return [config](const std::string& name) -> std::optional<std::string> {
      if (name == "XDG_CONFIG_HOME") return config;
      return std::nullopt;
    };
  }
  std::string autostartEntry() const { return home / "config/autostart/Kestrix.desktop"; }
  // The programs' folder, apart from the user data as when installed.
  test::TTempDir programs;

  // A valid record with `bankNames` as local banks (their files made too) after it.
  void WriteOptionsFile(const TOptionsRecord& record, const Strings& bankNames,
                        std::size_t extraBytes = 0) {
    auto bytes = RecordBytes(record);
    for (const auto& name : bankNames) {
      test::WriteBank(local(), name);
      auto entry = test::MakeEntry(name);
      const auto* p = reinterpret_cast<const std::uint8_t*>(&entry);
      bytes.insert(bytes.end(), p, p + sizeof entry);
    }
    bytes.insert(bytes.end(), extraBytes, 0x5A);
    test::WriteBytes(optionsPath(), bytes);
  }
  static TOptionsRecord Defaults(std::int32_t bankCount = 0, std::int32_t currentBank = 0) {
    TOptionsRecord record;
    SetDefaultOptions(record);
    record.BankCount = bankCount;
    record.CurrentBank = currentBank;
    return record;
  }
  // What the window's start does: the record, the bank list and the bank to select, and the
  // card's value cells as the record has them.
  void Load() {
    TLoadedOptions loaded = LoadOptions(home.Path());
    Report(loaded.Errors);
    options = loaded.Options;
    banks = std::move(loaded.Banks);
    base = std::move(loaded.Base);
    selected = loaded.BankToSelect;
    for (int i = 0; i < CardFieldCount; ++i) window.Cards[i] = CardContentsText(options, i);
  }
  // What the main window's close does: the autostart entry, then the options file.
  void Save(const TEnvLookup& env) {
    if (auto error = SaveAutostart(options, env, programs.Path()); !error.empty()) {
      messages.push_back(error);
    }
    Report(SaveOptions(options, *banks, window, base));
  }
  void Save() { Save(Env()); }
  void Report(const Strings& errors) {
    messages.insert(messages.end(), errors.begin(), errors.end());
  }
  Strings BankNames() const {
    Strings names;
    for (int i = 0; i < banks->BankCount(); ++i) names.push_back(banks->BankAt(i)->FileName());
    return names;
  }
  Strings HomeFiles() const {
    Strings files;
    for (const auto& e : fs::directory_iterator(home.Path())) files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    return files;
  }

  test::TTempDir home;
  Strings messages;  // the errors the window would show, in order
  test::TFakeOptionsWindow window;
  std::unique_ptr<TBanks> banks;
  std::optional<int> selected;  // the bank the window selects after the load
  TOptionsRecord options;
  TOptionsFileContents base;  // what the load read: the merge's base at the save
};

TEST_F(OptionsFileTest, NoFileGivesDefaultsSilentlyAndCreatesNothing) {
  std::memset(&options, 0xCD, sizeof options);
  Load();
  EXPECT_EQ(RecordBytes(options), RecordBytes(Defaults()));
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(selected);
  EXPECT_EQ(HomeFiles(), (Strings{"LOCAL", "config"}));
}

// A file that is there but cannot be opened is no first start: the user is told why.
TEST_F(OptionsFileTest, AnUnopenableFileGivesDefaultsAndSaysWhy) {
  fs::create_symlink("options.dat", optionsPath());  // a loop: open fails with ELOOP
  Load();
  EXPECT_EQ(RecordBytes(options), RecordBytes(Defaults()));
  EXPECT_EQ(messages,
            Strings{"Cannot read " + optionsPath() + ": Too many levels of symbolic links"});
}

TEST_F(OptionsFileTest, FirstSaveWritesTheBareRecordAndTheAutostartEntry) {
  Load();
  Save();
  auto bytes = test::ReadBytes(optionsPath());
  ASSERT_EQ(bytes.size(), 11460u);
  TOptionsRecord saved;
  std::memcpy(&saved, bytes.data(), sizeof saved);
  EXPECT_EQ(saved.BankCount, 0);
  EXPECT_EQ(saved.Autostart, 1);
  EXPECT_EQ(saved.WindowWidth, 693);
  auto entry = ReadDesktopEntry(autostartEntry());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Target(), programs / "kestrix");
  EXPECT_EQ(entry->Path, programs.Path());
  EXPECT_TRUE(messages.empty());
}

struct TBadHeaderCase {
  const char* Name;
  std::vector<std::uint8_t> Bytes;
};
void PrintTo(const TBadHeaderCase& c, std::ostream* os) { *os << c.Name; }

class BadHeaderTest : public OptionsFileTest,
                      public ::testing::WithParamInterface<TBadHeaderCase> {};

TEST_P(BadHeaderTest, GivesDefaultsAMessageAndIsKeptAsideAtTheNextSave) {
  test::WriteBytes(optionsPath(), GetParam().Bytes);
  Load();
  EXPECT_EQ(messages, Strings{"Invalid header in options file"});
  EXPECT_EQ(RecordBytes(options), RecordBytes(Defaults()));
  EXPECT_FALSE(selected);

  Save();
  auto bytes = test::ReadBytes(optionsPath());
  ASSERT_EQ(bytes.size(), 11460u);
  EXPECT_EQ(std::memcmp(bytes.data(), "Kestrix Options", 16), 0);
  // What could not be read is not lost: it is kept beside (an empty file holds nothing).
  if (GetParam().Bytes.empty()) {
    EXPECT_FALSE(fs::exists(optionsPath() + ".bad-1"));
  } else {
    EXPECT_EQ(test::ReadBytes(optionsPath() + ".bad-1"), GetParam().Bytes);
  }
}

std::vector<std::uint8_t> WithSignature(const char* signature, std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0);
  std::memcpy(bytes.data(), signature, std::min(size, std::strlen(signature)));
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadHeaderTest,
    ::testing::Values(TBadHeaderCase{"OtherCase", WithSignature("Kestrix options", 11460)},
                      TBadHeaderCase{"NoTerminatingZero", WithSignature("Kestrix OptionsX", 11460)},
                      TBadHeaderCase{"OtherProgram", WithSignature("Kestrix bank", 11460)},
                      TBadHeaderCase{"Empty", {}},
                      TBadHeaderCase{"CutInsideTheSignature",
                                     WithSignature("Kestrix Options", 10)}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST_F(OptionsFileTest, ShortFileFillsOnlyWhatItHolds) {
  TOptionsRecord record = Defaults();
  std::strcpy(record.CardContents[0], "Ada");
  auto bytes = RecordBytes(record);
  bytes.resize(76 + 257);  // the first card value is the last field in the file
  test::WriteBytes(optionsPath(), bytes);
  Load();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(options.DescriptionLength, 64);
  EXPECT_EQ(options.CopyHotKey.Key, 87);
  EXPECT_EQ(CardName(options, 0), "");  // beyond the file: zero, not defaults
  EXPECT_EQ(options.ViewerFontSize, 0);
  EXPECT_EQ(CardContentsText(options, 0), "Ada");
}

struct TTruncatedCase {
  const char* Name;
  std::int32_t BankCount;
  int WholeEntries;         // entries really in the file
  std::size_t ExtraBytes;   // a part of one more entry
  std::size_t CutRecordTo;  // 0: the whole record
  Strings Loaded;
};
void PrintTo(const TTruncatedCase& c, std::ostream* os) { *os << c.Name; }

class TruncatedListTest : public OptionsFileTest,
                          public ::testing::WithParamInterface<TTruncatedCase> {};

TEST_P(TruncatedListTest, LoadsOnlyTheWholeEntriesTheFileHolds) {
  const auto& c = GetParam();
  const Strings all = {"A", "B", "C"};
  WriteOptionsFile(Defaults(c.BankCount), Strings(all.begin(), all.begin() + c.WholeEntries),
                   c.ExtraBytes);
  if (c.CutRecordTo) {
    auto bytes = test::ReadBytes(optionsPath());
    bytes.resize(c.CutRecordTo);
    test::WriteBytes(optionsPath(), bytes);
  }
  Load();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(BankNames(), c.Loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TruncatedListTest,
    ::testing::Values(TTruncatedCase{"HalfAnEntryMissing", 3, 2, 300, 0, {"A", "B"}},
                      TTruncatedCase{"HugeCount", 0x7FFFFFFF, 1, 0, 0, {"A"}},
                      TTruncatedCase{"NoEntriesAtAll", 2, 0, 0, 0, {}},
                      TTruncatedCase{"RecordItselfCut", 2, 0, 0, 10400, {}},
                      TTruncatedCase{"MoreEntriesThanCounted", 1, 3, 0, 0, {"A"}},
                      TTruncatedCase{"NegativeCount", -4, 2, 0, 0, {}}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

struct TCurrentBankCase {
  const char* Name;
  std::int32_t CurrentBank;
  int Selected;  // -1: the banks root
};
void PrintTo(const TCurrentBankCase& c, std::ostream* os) { *os << c.Name; }

class CurrentBankTest : public OptionsFileTest,
                        public ::testing::WithParamInterface<TCurrentBankCase> {};

TEST_P(CurrentBankTest, SelectsTheRememberedBankOrTheFirst) {
  WriteOptionsFile(Defaults(2, GetParam().CurrentBank), {"A", "B"});
  Load();
  EXPECT_EQ(BankNames(), (Strings{"A", "B"}));
  EXPECT_EQ(selected, GetParam().Selected);
  EXPECT_EQ(options.CurrentBank, GetParam().CurrentBank);  // kept as loaded
}

INSTANTIATE_TEST_SUITE_P(Cases, CurrentBankTest,
                         ::testing::Values(TCurrentBankCase{"PastTheEnd", 3, 0},
                                           TCurrentBankCase{"Second", 1, 1},
                                           TCurrentBankCase{"First", 0, 0},
                                           TCurrentBankCase{"Root", -1, -1},
                                           TCurrentBankCase{"BelowRoot", -5, 0}),
                         [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST_F(OptionsFileTest, BanksKeepTheirKindsAndMissingBanksAreDroppedForGood) {
  fs::create_directory(home / "net");
  test::WriteBank(local(), "Loc");
  test::WriteBank(home / "net/", "Shared");
  test::WriteBank(home / "net/", "Linked");
  const TBankListEntry entries[] = {test::MakeEntry("Loc"), test::MakeEntry("Gone"),
                                    test::MakeEntry("Shared", bkNetwork, home / "net/"),
                                    test::MakeEntry("Linked", bkLinked, home / "net/")};
  auto bytes = RecordBytes(Defaults(4, 2));
  const auto* p = reinterpret_cast<const std::uint8_t*>(entries);
  bytes.insert(bytes.end(), p, p + sizeof entries);
  test::WriteBytes(optionsPath(), bytes);

  Load();
  EXPECT_EQ(messages, Strings{"Bank " + local() + "Gone.clb is not found"});
  EXPECT_EQ(BankNames(), (Strings{"Loc", "Shared", "Linked"}));
  EXPECT_EQ(banks->BankAt(0)->Kind(), bkLocal);
  EXPECT_EQ(banks->BankAt(1)->Kind(), bkNetwork);
  EXPECT_EQ(banks->BankAt(2)->Kind(), bkLinked);
  EXPECT_EQ(selected, 2);
  Save();
  auto saved = test::ReadBytes(optionsPath());
  ASSERT_EQ(saved.size(), 11460u + 519u * 3);
  EXPECT_EQ(std::memcmp(saved.data() + 11460, &entries[0], 519), 0);
  EXPECT_EQ(std::memcmp(saved.data() + 11460 + 519, &entries[2], 519), 0);
  EXPECT_EQ(std::memcmp(saved.data() + 11460 + 2 * 519, &entries[3], 519), 0);
  TOptionsRecord record;
  std::memcpy(&record, saved.data(), sizeof record);
  EXPECT_EQ(record.BankCount, 3);
  EXPECT_EQ(record.CurrentBank, 2);
}

TEST_F(OptionsFileTest, AllBanksMissingSelectsNothing) {
  TOptionsRecord record = Defaults(1);
  auto bytes = RecordBytes(record);
  auto entry = test::MakeEntry("Gone");
  const auto* p = reinterpret_cast<const std::uint8_t*>(&entry);
  bytes.insert(bytes.end(), p, p + sizeof entry);
  test::WriteBytes(optionsPath(), bytes);
  Load();
  EXPECT_FALSE(selected);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(OptionsFileTest, LoadThenSaveKeepsEveryByteGapsAndTailsIncluded) {
  TOptionsRecord record = Defaults(2, 1);
  // Bytes this program gives no meaning to, and values the settings dialog would refuse.
  std::memset(record.Gap21, 0xA1, sizeof record.Gap21);
  std::memset(record.Gap30, 0xA2, sizeof record.Gap30);
  std::memset(record.Gap11410, 0xA3, sizeof record.Gap11410);
  std::memset(record.Gap11457, 0xA4, sizeof record.Gap11457);
  std::memset(record.TextEditor, 0x77, sizeof record.TextEditor);
  std::strcpy(record.TextEditor, "/usr/bin/vi");  // tail behind the zero stays 0x77
  std::memset(record.CardContents[3], 0x66, 257);
  std::strcpy(record.CardContents[3], "Main St. 1");
  std::strcpy(record.CardContents[4], "M\xfcnchen");  // Windows-1252, kept as is
  record.DescriptionLength = 64;
  record.LauncherClipCount = 20;
  record.Autostart = 0;
  record.WindowLeft = 5, record.WindowTop = 6, record.WindowWidth = 700, record.WindowHeight = 500;
  record.TreePanelWidth = 230, record.GridHeight = 120;
  for (int i = 0; i < 5; ++i) record.ColumnWidths[i] = 40 + i;
  WriteOptionsFile(record, {"A", "B"});
  auto before = test::ReadBytes(optionsPath());

  Load();
  RestoreWindowLayout(options, window);
  Save();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(test::ReadBytes(optionsPath()), before);
}

TEST_F(OptionsFileTest, FreshLauncherValuesSurviveASaveAndLoad) {
  Load();
  Save();
  const TLoadedOptions reloaded = LoadOptions(home.Path());
  EXPECT_TRUE(reloaded.Errors.empty());
  const TOptionsRecord& again = reloaded.Options;
  EXPECT_EQ(again.DescriptionLength, 64);
  EXPECT_EQ(again.LauncherClipCount, 20);
}

struct TCardCase {
  const char* Name;
  std::string Typed;
  std::string Stored;
};
void PrintTo(const TCardCase& c, std::ostream* os) { *os << c.Name; }

class CardValueTest : public OptionsFileTest, public ::testing::WithParamInterface<TCardCase> {};

TEST_P(CardValueTest, IsStoredCutToItsField) {
  Load();
  window.Cards[7] = GetParam().Typed;
  Save();
  auto bytes = test::ReadBytes(optionsPath());
  ASSERT_EQ(bytes.size(), 11460u);
  const char* field = reinterpret_cast<const char*>(bytes.data()) + 76 + 7 * 257;
  EXPECT_EQ(FieldText(field, 257), GetParam().Stored);
  EXPECT_EQ(field[256], '\0');
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CardValueTest,
    ::testing::Values(TCardCase{"Short", "+1 555 0100", "+1 555 0100"},
                      TCardCase{"Exactly256", Repeat("x", 256), Repeat("x", 256)},
                      TCardCase{"ThreeHundred", Repeat("0123456789", 30),
                                Repeat("0123456789", 26).substr(0, 256)},
                      TCardCase{"MultiByteCutOnABoundary", "ab" + Repeat("\xe2\x82\xac", 100),
                                "ab" + Repeat("\xe2\x82\xac", 84)},
                      TCardCase{"Emptied", "", ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST_F(OptionsFileTest, ModifiedBankHeadersAreWrittenWithTheOptions) {
  WriteOptionsFile(Defaults(1), {"A"});
  Load();
  banks->RenameClip(banks->BankAt(0), 4, "notes");
  Save();
  TBanks reloaded(home.Path());
  auto entry = test::MakeEntry("A");
  reloaded.LoadBanks(&entry, 1);
  ASSERT_EQ(reloaded.BankCount(), 1);
  EXPECT_EQ(FieldText(reloaded.BankAt(0)->Header.Clips[4].Name), "notes");
}

TEST_F(OptionsFileTest, AutostartEntryFollowsTheOptionAtEverySave) {
  Load();
  Save();
  EXPECT_TRUE(fs::exists(autostartEntry()));
  test::WriteBytes(autostartEntry(), test::Bytes("stale"));
  Save();
  EXPECT_NE(test::ReadBytes(autostartEntry()), test::Bytes("stale"));
  options.Autostart = 0;
  Save();
  EXPECT_FALSE(fs::exists(autostartEntry()));
  Save();  // nothing to delete: still no message
  EXPECT_TRUE(messages.empty());
}

TEST_F(OptionsFileTest, NoAutostartFolderIsReportedAndTheSaveGoesOn) {
  Load();
  Save([](const std::string&) -> std::optional<std::string> { return std::nullopt; });
  EXPECT_EQ(messages, Strings{"Cannot find the autostart folder."});
  EXPECT_EQ(test::ReadBytes(optionsPath()).size(), 11460u);
  EXPECT_FALSE(fs::exists(home / "config/autostart"));
}

// Ways a save can fail even for root; each must leave the old file whole and no temporary file.
enum class TFailure { WriteCut, AppDirGone };

class SaveFailureTest : public OptionsFileTest, public ::testing::WithParamInterface<TFailure> {};

TEST_P(SaveFailureTest, ShowsTheMessageAndLeavesTheOldFileWhole) {
  WriteOptionsFile(Defaults(2), {"A", "B"});
  Load();
  auto before = test::ReadBytes(optionsPath());
  auto filesBefore = HomeFiles();
  if (GetParam() == TFailure::WriteCut) {
    // The file size limit binds root too: the temporary file cannot grow past 4000 bytes.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4000;
    setrlimit(RLIMIT_FSIZE, &small);
    Save();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
  } else {
    TBanks elsewhere(home / "missing/");
    Report(SaveOptions(options, elsewhere, window, base));
  }
  EXPECT_EQ(messages, Strings{"Cannot save options, file I/O error"});
  EXPECT_EQ(test::ReadBytes(optionsPath()), before);
  EXPECT_EQ(HomeFiles(), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFailureTest,
                         ::testing::Values(TFailure::WriteCut, TFailure::AppDirGone),
                         [](const auto& testInfo) {
                           return std::string(testInfo.param == TFailure::WriteCut ? "WriteCut"
                                                                                   : "AppDirGone");
                         });

TEST_F(OptionsFileTest, ADirectoryInTheWayIsLeftAsItWas) {
  Load();
  fs::create_directory(optionsPath());
  test::WriteBytes(home / "options.dat/inside", test::Bytes("x"));
  Save();
  EXPECT_EQ(messages, Strings{"Cannot save options, file I/O error"});
  EXPECT_TRUE(fs::is_directory(optionsPath()));
  EXPECT_EQ(test::ReadBytes(home / "options.dat/inside"), test::Bytes("x"));
  EXPECT_EQ(HomeFiles(), (Strings{"LOCAL", "config", "options.dat"}));
}

TEST_F(OptionsFileTest, SavedFileIsTheRecordAndOneEntryPerBank) {
  WriteOptionsFile(Defaults(3), {"A", "B", "C"});
  Load();
  banks->MoveBank(0, 2);
  Save();
  auto bytes = test::ReadBytes(optionsPath());
  ASSERT_EQ(bytes.size(), 11460u + 519u * 3);
  auto entries = banks->StoreEntries();
  EXPECT_EQ(std::memcmp(bytes.data() + 11460, entries.data(), 519 * 3), 0);
  EXPECT_EQ(FieldText(reinterpret_cast<const char*>(bytes.data()) + 11460 + 261, 257), "B");
}

}  // namespace
}  // namespace kestrix
