// Bank operations stopped at every file operation (a kill -9 there), then the next start: the
// bank is found whole in its old state or its new one, every listed clipboard readable, and
// nothing left over.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "archive/Archive.h"
#include "archive/Leftovers.h"
#include "base/FieldText.h"
#include "options/Options.h"
#include "options/Recovery.h"
#include "store/ClipFile.h"
#include "store/ClipWriteLock.h"
#include "store/Intent.h"
#include "store/NetworkLock.h"
#include "store/Shared.h"
#include "support/BankFixture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;

using TFiles = std::set<std::string>;

TFiles FilesIn(const std::string& directory) {
  TFiles names;
  for (const auto& item : fs::directory_iterator(directory)) names.insert(item.path().filename());
  return names;
}

std::string ClipText(int number) {
  // Sizes that fall as the numbers rise, so that sorting by size moves every clipboard.
  return "clipboard " + std::to_string(number) +
         std::string(static_cast<std::size_t>(900 - 80 * number), '.');
}

class CrashRecovery : public ::testing::Test {
 protected:
  // Clipboards 2 and 7 are empty; 0 is named, 3 named and locked.
  const std::vector<int> filled{0, 1, 3, 4, 5, 6, 8, 9};
  test::TTempDir tmp;
  const std::string app = tmp / "app/";
  const std::string local = app + "LOCAL/";
  const std::string trash = tmp / "trash/";
  std::map<int, std::vector<std::uint8_t>> original;

  void SetUp() override { Seed(); }

  void Seed() {
    fs::remove_all(app);
    fs::remove_all(trash);
    fs::create_directories(local);
    fs::create_directories(trash);
    TBankHeader alpha = test::MakeHeader("Alpha", {"first", "", "", "kept"});
    alpha.Clips[3].Flags = cfLocked;
    test::WriteBank(local, alpha);
    for (int i : filled) {
      test::WriteTextClip(local + "Alpha" + ClipFileSuffix(i), ClipText(i));
      original[i] = test::ReadBytes(local + "Alpha" + ClipFileSuffix(i));
    }
    test::WriteBank(local, "Beta");
    test::WriteTextClip(local + "Beta.000", "beta");
    TOptionsRecord options;
    SetDefaultOptions(options);
    options.CurrentBank = 1;
    options.BankCount = 2;
    test::WriteOptionsFile(app + OptionsFileName, options,
                           {test::MakeEntry("Alpha"), test::MakeEntry("Beta")});
  }

  // A program in its own process, killed just before its `killAt`th file-changing call (0:
  // never). Its exit code, or -1 when it was killed.
  static int RunProgram(const std::vector<std::string>& args, int killAt) {
    const pid_t child = fork();
    if (child == 0) {
      if (killAt > 0) {
        setenv("LD_PRELOAD", KILL_POINT_PATH, 1);
        setenv("KESTRIX_KILL_AT", std::to_string(killAt).c_str(), 1);
      }
      std::vector<char*> argv;
      for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      _exit(2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The manager's bank operation on the data folder, as RunProgram runs it.
  int Run(const std::vector<std::string>& args, int killAt) {
    std::vector<std::string> argv{BANK_OPERATION_PATH, app};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, killAt);
  }

  // What the manager's next start does: finish or undo, read the list, clear leftovers.
  TLoadedOptions Restart() {
    const auto errors = FinishInterruptedOperations(app, [&](const std::string& path) {
      return RenameFile(path, trash + path.substr(path.rfind('/') + 1));
    });
    EXPECT_TRUE(errors.empty());
    TLoadedOptions loaded = LoadOptions(app);
    EXPECT_EQ(loaded.Errors, std::vector<std::string>{});
    RemoveLeftovers(*loaded.Banks);
    return loaded;
  }

  static std::vector<std::string> Listed(const TBanks& banks) {
    std::vector<std::string> names;
    for (int i = 0; i < banks.BankCount(); ++i) names.push_back(banks.BankAt(i)->FileName());
    return names;
  }

  TFiles AlphaFiles(const std::string& name) const {
    TFiles files{name + ".clb"};
    for (int i : filled) files.insert(name + ClipFileSuffix(i));
    return files;
  }

  // Runs the operation stopped at each of its file operations in turn, then whole. After each
  // stop `check` looks at the next start and sets `isNew` when it found the new state. The old
  // state must turn up, the new one at least `newTimes` times, and the whole run must leave it.
  using TCheck = std::function<void(const TLoadedOptions& loaded, bool& isNew)>;
  void SweepKillPoints(const std::vector<std::string>& args, int newTimes, const TCheck& check) {
    SweepKillPoints([&](int point) { return Run(args, point); }, newTimes, check);
  }
  // The same with any program: `run` starts it stopped at the given point.
  void SweepKillPoints(const std::function<int(int point)>& run, int newTimes,
                       const TCheck& check) {
    int olds = 0, news = 0;
    for (int point = 1;; ++point) {
      ASSERT_LT(point, 300) << "the operation never ends";
      SCOPED_TRACE("stopped at file operation " + std::to_string(point));
      Seed();
      const int code = run(point);
      ASSERT_NE(code, 1);
      const TLoadedOptions loaded = Restart();
      bool isNew = false;
      check(loaded, isNew);
      if (HasFatalFailure()) return;
      (isNew ? news : olds)++;
      if (code == 0) {
        EXPECT_TRUE(isNew) << "the operation ran whole";
        break;
      }
    }
    EXPECT_GT(olds, 0);
    EXPECT_GE(news, newTimes);
  }

  // The bank `name` as seeded: every clipboard file whole and readable, names and lock kept.
  void ExpectAlphaWhole(const TBanks& banks, const std::string& name, const std::string& folder) {
    const TBankItem* bank = nullptr;
    for (int i = 0; i < banks.BankCount(); ++i)
      if (banks.BankAt(i)->FileName() == name) bank = banks.BankAt(i);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->Name(), name);
    for (int i = 0; i < MaxClips; ++i) {
      const bool full = std::count(filled.begin(), filled.end(), i) != 0;
      const std::string path = folder + name + ClipFileSuffix(i);
      EXPECT_EQ(FileExists(path), full) << path;
      if (full) {
        EXPECT_EQ(test::ReadBytes(path), original[i]) << path;
        EXPECT_GT(bank->Slots[i].Size, 0) << path;
      }
    }
    EXPECT_EQ(bank->ClipName(0), "first");
    EXPECT_EQ(bank->ClipName(3), "kept");
    EXPECT_TRUE(bank->IsLocked(3));
    EXPECT_FALSE(bank->IsLocked(0));
  }
};

TEST_F(CrashRecovery, RenameIsUndoneOrFinishedAtEveryPoint) {
  SweepKillPoints({"rename", "Alpha", "Renamed"}, 2,
                  [&](const TLoadedOptions& loaded, bool& isNew) {
                    const auto names = Listed(*loaded.Banks);
                    ASSERT_EQ(names.size(), 2u);
                    EXPECT_EQ(names[1], "Beta");
                    const std::string name = names[0];
                    ASSERT_TRUE(name == "Alpha" || name == "Renamed") << name;
                    isNew = name == "Renamed";
                    ExpectAlphaWhole(*loaded.Banks, name, local);
                    TFiles expected = AlphaFiles(name);
                    expected.insert({"Beta.clb", "Beta.000"});
                    EXPECT_EQ(FilesIn(local), expected);
                    EXPECT_EQ(FilesIn(app), (TFiles{"LOCAL", OptionsFileName}));
                  });
}

TEST_F(CrashRecovery, DeleteToTheTrashGoesWholeOrNotAtAll) {
  SweepKillPoints({"delete", "Alpha", trash}, 2, [&](const TLoadedOptions& loaded, bool& isNew) {
    const auto names = Listed(*loaded.Banks);
    isNew = names.size() != 2;
    if (!isNew) {
      EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta"}));
      ExpectAlphaWhole(*loaded.Banks, "Alpha", local);
      EXPECT_EQ(FilesIn(trash), TFiles{});
    } else {
      EXPECT_EQ(names, std::vector<std::string>{"Beta"});
      EXPECT_EQ(FilesIn(local), (TFiles{"Beta.clb", "Beta.000"}));
      EXPECT_EQ(FilesIn(trash), AlphaFiles("Alpha"));
      for (int i : filled)
        EXPECT_EQ(test::ReadBytes(trash + "Alpha" + ClipFileSuffix(i)), original[i]);
    }
    EXPECT_EQ(FilesIn(app), (TFiles{"LOCAL", OptionsFileName}));
  });
}

TEST_F(CrashRecovery, CreatedBankIsListedOrAbsent) {
  SweepKillPoints({"create", "Gamma"}, 1, [&](const TLoadedOptions& loaded, bool& isNew) {
    const auto names = Listed(*loaded.Banks);
    TFiles expected = AlphaFiles("Alpha");
    expected.insert({"Beta.clb", "Beta.000"});
    isNew = names.size() == 3;
    if (isNew) {
      EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
      expected.insert("Gamma.clb");
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta"}));
    }
    EXPECT_EQ(FilesIn(local), expected);
    EXPECT_EQ(FilesIn(app), (TFiles{"LOCAL", OptionsFileName}));
    ExpectAlphaWhole(*loaded.Banks, "Alpha", local);
  });
}

// A network bank made in a folder of its own: listed with its bank file, or neither, and no
// temporary file of its writing left in that folder, which no listed bank names.
TEST_F(CrashRecovery, CreatedSharedBankIsListedOrAbsentAndLeavesNothingInItsFolder) {
  const std::string shared = tmp / "shared/";
  const auto run = [&](int point) {
    fs::remove_all(shared);
    fs::create_directories(shared);
    return Run({"create-shared", "Team", shared}, point);
  };
  SweepKillPoints(run, 1, [&](const TLoadedOptions& loaded, bool& isNew) {
    const auto names = Listed(*loaded.Banks);
    isNew = names.size() == 3;
    if (isNew) {
      EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Team"}));
      EXPECT_EQ(FilesIn(shared), TFiles{"Team.clb"});
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta"}));
      EXPECT_EQ(FilesIn(shared), TFiles{});
    }
    EXPECT_EQ(FilesIn(app), (TFiles{"LOCAL", OptionsFileName}));
  });
}

TEST_F(CrashRecovery, ImportedBanksAreAllListedOrNoneIs) {
  const std::string archive = tmp / "banks.ckb";
  TStopFlag stop{0};
  ASSERT_TRUE(
      WriteArchive({{local, "Alpha"}, {local, "Beta"}}, archive, stop, [] { return false; }));
  SweepKillPoints({"import", archive}, 2, [&](const TLoadedOptions& loaded, bool& isNew) {
    const auto names = Listed(*loaded.Banks);
    TFiles expected = AlphaFiles("Alpha");
    expected.insert({"Beta.clb", "Beta.000"});
    isNew = names.size() == 4;
    if (isNew) {
      EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Alpha (2)", "Beta (2)"}));
      // The copy has the same clipboards under the same numbers, names and locks.
      ExpectAlphaWhole(*loaded.Banks, "Alpha (2)", local);
      const TFiles copy = AlphaFiles("Alpha (2)");
      expected.insert(copy.begin(), copy.end());
      expected.insert({"Beta (2).clb", "Beta (2).000"});
      EXPECT_EQ(test::ReadBytes(local + "Beta (2).000"), test::ReadBytes(local + "Beta.000"));
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta"}));
    }
    EXPECT_EQ(FilesIn(local), expected);
    EXPECT_EQ(FilesIn(app), (TFiles{"LOCAL", OptionsFileName}));
    ExpectAlphaWhole(*loaded.Banks, "Alpha", local);
  });
}

// kbank import into the manager's LOCAL/ folder, then the manager's start: each bank of the
// archive is there whole, with its numbers, names and locks, or not at all, and nothing else.
TEST_F(CrashRecovery, KbankImportIsFinishedOrAbsentAfterTheNextStart) {
  const std::string archive = tmp / "banks.ckb";
  TStopFlag stop{0};
  ASSERT_TRUE(
      WriteArchive({{local, "Alpha"}, {local, "Beta"}}, archive, stop, [] { return false; }));
  const auto run = [&](int point) {
    return RunProgram({KBANK_PATH, "import", archive, local}, point);
  };
  SweepKillPoints(run, 2, [&](const TLoadedOptions& loaded, bool& isNew) {
    EXPECT_EQ(Listed(*loaded.Banks), (std::vector<std::string>{"Alpha", "Beta"}));
    ExpectAlphaWhole(*loaded.Banks, "Alpha", local);
    TFiles expected = AlphaFiles("Alpha");
    expected.insert({"Beta.clb", "Beta.000"});
    isNew = FileExists(local + "Alpha (2).clb");
    if (isNew) {
      TBanks banks(app);
      ASSERT_NE(banks.LoadBank(test::MakeEntry("Alpha (2)"), local + "Alpha (2).clb"), nullptr);
      ExpectAlphaWhole(banks, "Alpha (2)", local);
      const TFiles copy = AlphaFiles("Alpha (2)");
      expected.insert(copy.begin(), copy.end());
      expected.insert({"Beta (2).clb", "Beta (2).000"});
    }
    EXPECT_EQ(FilesIn(local), expected);
    EXPECT_EQ(FilesIn(app), (TFiles{"LOCAL", OptionsFileName}));
  });
}

// kbank import into a folder of its own, killed, then imported again: the second import finishes
// the first or finds nothing of it, and no half bank takes a name.
TEST_F(CrashRecovery, KbankImportKilledIsFinishedOrClearedByTheNextImport) {
  const std::string archive = tmp / "banks.ckb";
  const std::string folder = tmp / "imported/";
  TStopFlag stop{0};
  ASSERT_TRUE(
      WriteArchive({{local, "Alpha"}, {local, "Beta"}}, archive, stop, [] { return false; }));
  const auto run = [&](int point) {
    fs::remove_all(folder);
    const int code = RunProgram({KBANK_PATH, "import", archive, folder}, point);
    EXPECT_EQ(RunProgram({KBANK_PATH, "import", archive, folder}, 0), 0);
    return code;
  };
  SweepKillPoints(run, 2, [&](const TLoadedOptions&, bool& isNew) {
    isNew = FileExists(folder + "Alpha (2).clb");
    TFiles expected;
    TBanks banks(app);
    for (const std::string suffix : {"", " (2)"}) {
      if (suffix[0] && !isNew) continue;
      const std::string alpha = "Alpha" + suffix, beta = "Beta" + suffix;
      ASSERT_NE(banks.LoadBank(test::MakeEntry(alpha, bkLocal, folder), folder + alpha + ".clb"),
                nullptr);
      ExpectAlphaWhole(banks, alpha, folder);
      const TFiles files = AlphaFiles(alpha);
      expected.insert(files.begin(), files.end());
      expected.insert({beta + ".clb", beta + ".000"});
      EXPECT_EQ(test::ReadBytes(folder + beta + ".000"), test::ReadBytes(local + "Beta.000"));
    }
    EXPECT_EQ(FilesIn(folder), expected);
  });
}

// kbank new is one file, written whole under a temporary name: there or not, nothing beside it.
TEST_F(CrashRecovery, KbankNewMakesTheBankFileWholeOrNothing) {
  const auto run = [&](int point) {
    return RunProgram({KBANK_PATH, "new", local + "Gamma"}, point);
  };
  SweepKillPoints(run, 1, [&](const TLoadedOptions& loaded, bool& isNew) {
    EXPECT_EQ(Listed(*loaded.Banks), (std::vector<std::string>{"Alpha", "Beta"}));
    TFiles expected = AlphaFiles("Alpha");
    expected.insert({"Beta.clb", "Beta.000"});
    isNew = FileExists(local + "Gamma.clb");
    if (isNew) {
      expected.insert("Gamma.clb");
      TBanks banks(app);
      const TBankItem* gamma = banks.LoadBank(test::MakeEntry("Gamma"), local + "Gamma.clb");
      ASSERT_NE(gamma, nullptr);
      EXPECT_EQ(gamma->Name(), "Gamma");
    }
    EXPECT_EQ(FilesIn(local), expected);
  });
}

// Clear bank: all clipboards empty or none, names and locks kept. A clipboard file another
// program writes after the kill (the launcher, while no manager runs) is not cleared by the start.
TEST_F(CrashRecovery, ClearBankEmptiesAllOrNoneAndSparesLaterFiles) {
  const std::vector<std::uint8_t> later = test::MakeClipFile(
      ctText, "later", {{CF_TEXT, "", test::Bytes(std::string("written later") + '\0')}});
  int replaced = -1, replacements = 0;
  const auto run = [&](int point) {
    const int code = Run({"clear", "Alpha"}, point);
    // Stopped between two deletes: the last clipboard still there is written anew.
    replaced = -1;
    int left = 0;
    for (int i : filled) {
      if (FileExists(local + "Alpha" + ClipFileSuffix(i))) ++left, replaced = i;
    }
    if (left == 0 || left == static_cast<int>(filled.size())) {
      replaced = -1;
    } else {
      test::WriteBytes(local + "Alpha.tmp", later);
      fs::rename(local + "Alpha.tmp", local + "Alpha" + ClipFileSuffix(replaced));
      ++replacements;
    }
    return code;
  };
  SweepKillPoints(run, 2, [&](const TLoadedOptions& loaded, bool& isNew) {
    ASSERT_EQ(Listed(*loaded.Banks), (std::vector<std::string>{"Alpha", "Beta"}));
    const TBankItem& bank = *loaded.Banks->BankAt(0);
    isNew = !FileExists(local + "Alpha.000");
    if (!isNew) {
      ExpectAlphaWhole(*loaded.Banks, "Alpha", local);
      EXPECT_EQ(replaced, -1);
      return;
    }
    TFiles files{"Alpha.clb", "Beta.clb", "Beta.000"};
    for (int i = 0; i < MaxClips; ++i) {
      const bool kept = i == replaced;
      EXPECT_EQ(bank.Slots[i].Size != 0, kept) << i;
      if (kept) {
        files.insert("Alpha" + ClipFileSuffix(i));
        EXPECT_EQ(test::ReadBytes(local + "Alpha" + ClipFileSuffix(i)), later);
      }
    }
    EXPECT_EQ(bank.ClipName(0), "first");
    EXPECT_EQ(bank.ClipName(3), "kept");
    EXPECT_TRUE(bank.IsLocked(3));
    EXPECT_EQ(FilesIn(local), files);
    EXPECT_EQ(FilesIn(app), (TFiles{"LOCAL", OptionsFileName}));
  });
  EXPECT_GT(replacements, 0) << "no stop fell between two deletes";
}

// The launcher's copy into a clipboard of a local bank: the old clipboard or the new one, whole,
// and after the next start (the manager's or the launcher's) no temporary file and no clipboard
// lock is left.
TEST_F(CrashRecovery, CopyIntoAClipboardLeavesTheOldOrTheNewOneAndNoLock) {
  const std::string runtime = tmp / "runtime";
  fs::create_directories(runtime);
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept = before ? before : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  SweepKillPoints(
      {"copy", "Alpha", "4", "copied text"}, 1, [&](const TLoadedOptions& loaded, bool& isNew) {
        RemoveReleasedClipLocks();
        const TBankItem& bank = *loaded.Banks->BankAt(0);
        isNew = test::ReadBytes(local + "Alpha.004") != original[4];
        if (isNew) {
          TReadFile file;
          TClipFileHeader header;
          ASSERT_TRUE(OpenClipFile(local + "Alpha.004", file, header));
          EXPECT_GT(bank.Slots[4].Size, 0);
          const TClipContents read = ReadClipContents(file, header.ClipType, header.FormatCount);
          ASSERT_TRUE(read.TextData);
          EXPECT_STREQ(reinterpret_cast<const char*>(read.TextData.Data()), "copied text");
        } else {
          ExpectAlphaWhole(*loaded.Banks, "Alpha", local);
        }
        TFiles expected = AlphaFiles("Alpha");
        expected.insert({"Beta.clb", "Beta.000"});
        EXPECT_EQ(FilesIn(local), expected);
        EXPECT_EQ(FilesIn(runtime), TFiles{});
      });
  if (before)
    setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

// A linked bank in a folder of its own (a network bank the user was given rights to): the
// launcher's copy into one of its clipboards, and a lock change, each leave the bank's folder in
// its old state or its new one, never a mix, and after the next start no temporary file or
// clipboard lock is left there, in LOCAL/ or in the runtime folder.
TEST_F(CrashRecovery, LinkedBankTakesACopyOrALockChangeWholeOrNotAtAll) {
  const std::string net = tmp / "net/";
  const std::string runtime = tmp / "runtime";
  fs::create_directories(runtime);
  const test::TEnv runtimeDir("XDG_RUNTIME_DIR", runtime);
  using TContents = std::map<std::string, std::vector<std::uint8_t>>;
  const auto contents = [](const std::string& folder) {
    TContents found;
    for (const std::string& name : FilesIn(folder)) found[name] = test::ReadBytes(folder + name);
    return found;
  };
  // Seed() keeps to LOCAL/: the linked bank joins the list after Alpha and Beta.
  const auto seedLinked = [&] {
    fs::remove_all(net);
    fs::create_directories(net);
    TBankHeader team = test::MakeHeader("Team", {"team first"});
    team.Access = baPasting | baCopying | baModifying;
    test::WriteBank(net, team);
    test::WriteTextClip(net + "Team.000", "team zero");
    test::WriteTextClip(net + "Team.004", "team four");
    TOptionsRecord options;
    SetDefaultOptions(options);
    options.CurrentBank = 3;
    options.BankCount = 3;
    test::WriteOptionsFile(app + OptionsFileName, options,
                           {test::MakeEntry("Alpha"), test::MakeEntry("Beta"),
                            test::MakeEntry("Team", bkLinked, net)});
  };
  struct TCase {
    const char* What;
    std::vector<std::string> Args;
    bool Locks;
  };
  const TCase cases[] = {
      {"copy into clipboard 4", {"copy", "Team", "4", "copied text"}, false},
      {"lock of clipboard 4", {"lock-clip", "Team", "4", "on"}, true},
  };
  TFiles localFiles = AlphaFiles("Alpha");
  localFiles.insert({"Beta.clb", "Beta.000"});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    seedLinked();
    const TContents before = contents(net);
    ASSERT_EQ(Run(c.Args, 0), 0);
    Restart();
    const TContents after = contents(net);
    ASSERT_NE(after, before);
    const auto run = [&](int point) {
      seedLinked();
      return Run(c.Args, point);
    };
    SweepKillPoints(run, 1, [&](const TLoadedOptions& loaded, bool& isNew) {
      RemoveReleasedClipLocks();
      EXPECT_EQ(FilesIn(net), (TFiles{"Team.clb", "Team.000", "Team.004"}));
      TContents now = contents(net);
      std::erase_if(now, [&](const auto& file) { return !before.count(file.first); });
      isNew = now == after;
      if (!isNew) {
        EXPECT_TRUE(now == before) << "a mix of the old and the new state";
      }
      ASSERT_EQ(Listed(*loaded.Banks), (std::vector<std::string>{"Alpha", "Beta", "Team"}));
      const TBankItem& team = *loaded.Banks->BankAt(2);
      EXPECT_EQ(team.Kind(), bkLinked);
      EXPECT_EQ(team.ClipName(0), "team first");
      EXPECT_GT(team.Slots[0].Size, 0);
      EXPECT_GT(team.Slots[4].Size, 0);
      EXPECT_EQ(team.IsLocked(4), c.Locks && isNew);
      ExpectAlphaWhole(*loaded.Banks, "Alpha", local);
      EXPECT_EQ(FilesIn(local), localFiles);
      EXPECT_EQ(FilesIn(app), (TFiles{"LOCAL", OptionsFileName}));
      EXPECT_EQ(FilesIn(runtime), TFiles{});
    });
  }
}

TEST_F(CrashRecovery, RearrangementMovesFilesNamesAndLocksTogether) {
  // By size, smallest first: the two empty clipboards, then 9 down to 0.
  const int sorted[MaxClips] = {2, 7, 9, 8, 6, 5, 4, 3, 1, 0};
  const std::string names[MaxClips] = {"first", "", "", "kept"};
  SweepKillPoints({"rearrange", "Alpha"}, 2, [&](const TLoadedOptions& loaded, bool& isNew) {
    ASSERT_EQ(Listed(*loaded.Banks), (std::vector<std::string>{"Alpha", "Beta"}));
    const TBankItem& bank = *loaded.Banks->BankAt(0);
    // Slot 0 tells which state the bank is in; every slot must then agree.
    isNew = !FileExists(local + "Alpha.000") || test::ReadBytes(local + "Alpha.000") != original[0];
    TFiles files{"Alpha.clb", "Beta.clb", "Beta.000"};
    for (int i = 0; i < MaxClips; ++i) {
      const int from = isNew ? sorted[i] : i;
      const std::string path = local + "Alpha" + ClipFileSuffix(i);
      const bool full = original.count(from) != 0;
      if (full) files.insert("Alpha" + ClipFileSuffix(i));
      ASSERT_EQ(FileExists(path), full) << path;
      if (full) {
        EXPECT_EQ(test::ReadBytes(path), original[from]) << path;
      }
      EXPECT_EQ(FieldText(bank.Header.Clips[i].Name), names[from]) << i;
      EXPECT_EQ(bank.IsLocked(i), from == 3) << i;
    }
    EXPECT_EQ(FilesIn(local), files);
    EXPECT_EQ(FilesIn(app), (TFiles{"LOCAL", OptionsFileName}));
  });
}

// A shared bank's lock taken and let go, killed at each of its file operations, with the place
// free or holding the lock of a holder that died: the next taker on this host has it at once,
// and once it lets go nothing of either is left in the folder.
TEST_F(CrashRecovery, LockKilledAnywhereHoldsUpNoNextTaker) {
  const std::string shared = tmp / "shared/";
  const std::string path = shared + "Team.clb.lock";
  const TLockSeams system = TLockSeams::System();
  for (const bool leftBefore : {false, true}) {
    for (int point = 1;; ++point) {
      ASSERT_LT(point, 100) << "the lock never ends";
      SCOPED_TRACE(std::string(leftBefore ? "over a dead holder's lock" : "in a free place") +
                   ", stopped at file operation " + std::to_string(point));
      fs::remove_all(shared);
      fs::create_directories(shared);
      if (leftBefore) {
        test::WriteBytes(path, test::Bytes("kestrix lock\nhost " + system.Host +
                                           "\npid 999999999\ntime 1\nid 1\n"));
      }
      const int code = Run({"lock", path}, point);
      ASSERT_NE(code, 1);
      // A taker that died holding its take-over's own file costs one poll, never the stale time.
      int slept = 0;
      TLockSeams seams = system;
      seams.Sleep = [&](int ms) { slept += ms; };
      {
        const TNetworkLock next(path, TNetworkLock::StaleAfterMs, seams);
        EXPECT_TRUE(next.Held());
        EXPECT_LE(slept, TNetworkLock::PollMs);
      }
      EXPECT_EQ(FilesIn(shared), TFiles{});
      if (code == 0) break;
    }
  }
}

TEST(IntentRecord, DamagedRecordsAreRefused) {
  TIntent intent;
  intent.Committed = true;
  intent.Links = {{"/a/x.000", "/a/y.000"}};
  intent.Drop = {"/a/x.000", "/a/x.clb"};
  intent.List.push_back({TIntent::ListReplace, "/a/x.clb", test::MakeEntry("y")});
  intent.Places = {{"", "/a/y.001"}, {"/a/s\n:1", "/a/y.002"}};
  intent.HeaderFile = "/a/y.clb";
  intent.DropUnchanged = {{"/a/z.000", "1 2 3 4 5 6 7"}, {"/a/z.009", ""}};
  intent.HeaderClips.resize(MaxClips);
  SetFieldText(intent.HeaderClips[4].Name, "four:\n");
  intent.HeaderClips[4].Flags = cfLocked;
  const std::string bytes = EncodeIntent(intent);
  const auto back = DecodeIntent(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Links, intent.Links);
  EXPECT_EQ(back->Drop, intent.Drop);
  EXPECT_EQ(back->Places, intent.Places);
  EXPECT_EQ(back->HeaderFile, intent.HeaderFile);
  EXPECT_EQ(back->DropUnchanged, intent.DropUnchanged);
  ASSERT_EQ(back->HeaderClips.size(), std::size_t{MaxClips});
  EXPECT_EQ(FieldText(back->HeaderClips[4].Name), "four:\n");
  EXPECT_EQ(back->HeaderClips[4].Flags, cfLocked);
  ASSERT_EQ(back->List.size(), 1u);
  EXPECT_EQ(back->List[0].Kind, TIntent::ListReplace);
  EXPECT_EQ(back->List[0].ListedFile, "/a/x.clb");
  EXPECT_STREQ(back->List[0].NewEntry.FileName, "y");
  // Cut anywhere, or with a length that runs past the end: never a record.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(DecodeIntent(bytes.substr(0, cut))) << cut;
  std::string lying = bytes;
  lying.replace(lying.find("d8:"), 3, "d99999:");
  EXPECT_FALSE(DecodeIntent(lying));
}

}  // namespace
}  // namespace kestrix

namespace kestrix {
namespace {

TEST_F(CrashRecovery, HistoryMoveLeavesTheOldHistoryOrTheNewNeverASplitOne) {
  const std::string source = tmp / "newest.clip";
  test::WriteTextClip(source, "the newest copy");
  const auto newest = test::ReadBytes(source);
  // Clipboard 3 is locked and stays; the others move down one, 9 drops out, 2 and 7 are empty.
  constexpr int New = -1;
  const int from[MaxClips] = {New, 0, 1, 3, 2, 4, 5, 6, 7, 8};
  const std::string names[MaxClips] = {"first", "", "", "kept"};
  SweepKillPoints({"history", "Alpha", source}, 2, [&](const TLoadedOptions& loaded, bool& isNew) {
    ASSERT_EQ(Listed(*loaded.Banks), (std::vector<std::string>{"Alpha", "Beta"}));
    const TBankItem& bank = *loaded.Banks->BankAt(0);
    isNew = test::ReadBytes(local + "Alpha.000") == newest;
    TFiles files{"Alpha.clb", "Beta.clb", "Beta.000"};
    for (int i = 0; i < MaxClips; ++i) {
      const int was = isNew ? from[i] : i;
      const std::string path = local + "Alpha" + ClipFileSuffix(i);
      const bool full = was == New || original.count(was) != 0;
      if (full) files.insert("Alpha" + ClipFileSuffix(i));
      ASSERT_EQ(FileExists(path), full) << path;
      if (full) {
        EXPECT_EQ(test::ReadBytes(path), was == New ? newest : original[was]) << path;
      }
      EXPECT_EQ(FieldText(bank.Header.Clips[i].Name), was == New ? "" : names[was]) << i;
      EXPECT_EQ(bank.IsLocked(i), was == 3) << i;
    }
    EXPECT_EQ(FilesIn(local), files);
    EXPECT_EQ(FilesIn(app), (TFiles{"LOCAL", OptionsFileName}));
  });
}

}  // namespace
}  // namespace kestrix
