// kbank lock / unlock / name: one clipboard's lock flag or name, through the bank header's merge
// under the bank's locks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/FieldText.h"
#include "store/BankFiles.h"
#include "store/NetworkLock.h"
#include "support/BankFixture.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

test::TCommandRunSplit Kbank(const std::string& arguments) {
  return test::RunCommandSplit(KBANK_PATH " " + arguments);
}

TBankHeader Stored(const std::string& path) {
  TBankHeader header{};
  EXPECT_TRUE(ReadBankHeader(path, header).Ok()) << path;
  return header;
}

TEST(KbankLock, ChangesOneClipboardAndKeepsTheRest) {
  test::TTempDir dir;
  TBankHeader header = test::MakeHeader("Team", {"first", "", "third"});
  header.Clips[2].Flags = cfLocked;
  header.Protected = 1;
  SetFieldText(header.Login, "scrambled login bytes");
  test::WriteBank(dir.Path(), header);
  const std::string bank = "'" + dir / "Team.clb" + "'";

  struct Step {
    std::string arguments;
    int number;
    std::string name;
    bool locked;
  };
  const Step steps[] = {
      {"lock " + bank + " 0", 0, "first", true},
      {"lock " + bank + " 0", 0, "first", true},  // again: nothing changes
      {"unlock " + bank + " 2", 2, "third", false},
      {"name " + bank + " 1 'Mon café, ünïcode'", 1, "Mon café, ünïcode", false},
      {"name " + bank + " 0 ''", 0, "", true},  // back to "clipboard 00"
      {"name " + bank + " 9 last", 9, "last", false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.arguments);
    const TBankHeader before = Stored(dir / "Team.clb");
    const auto run = Kbank(step.arguments);
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out + run.Err, "");
    const TBankHeader after = Stored(dir / "Team.clb");
    EXPECT_EQ(FieldText(after.Clips[step.number].Name), step.name);
    EXPECT_EQ(bool(after.Clips[step.number].Flags & cfLocked), step.locked);
    // Everything else is as it was, byte for byte.
    TBankHeader expected = before;
    expected.Clips[step.number] = after.Clips[step.number];
    EXPECT_EQ(std::memcmp(&expected, &after, sizeof after), 0);
  }
  EXPECT_EQ(test::FilesIn(dir.Path()), std::vector<std::string>{"Team.clb"})
      << "no lock or temporary file is left";

  const auto bytes = test::ReadBytes(dir / "Team.clb");
  struct Refused {
    std::string arguments, error;
  };
  const Refused refused[] = {
      {"lock " + bank, "kbank: usage: kbank lock BANKFILE N\n"},
      {"unlock " + bank + " 1 2", "kbank: usage: kbank unlock BANKFILE N\n"},
      {"name " + bank + " 1", "kbank: usage: kbank name BANKFILE N TEXT\n"},
      {"lock " + bank + " 10", "kbank: the clipboard number must be 0 to 9, not \"10\"\n"},
      {"name " + bank + " x y", "kbank: the clipboard number must be 0 to 9, not \"x\"\n"},
      {"lock '" + dir / "None.clb" + "' 1",
       "kbank: " + dir / "None.clb" + " is not a bank file or cannot be read\n"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.arguments);
    const auto run = Kbank(c.arguments);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, c.error);
  }
  EXPECT_EQ(test::ReadBytes(dir / "Team.clb"), bytes);
}

// Another program holds the bank's lock: refused after a short wait with the holder's host, and
// nothing written; once that lock is stale, it is taken over.
TEST(KbankLock, RefusedWhileAnotherHoldsTheBankAndTakesOverAStaleLock) {
  test::TTempDir dir;
  test::WriteBank(dir.Path(), "Team");
  const std::string bank = "'" + dir / "Team.clb" + "'";
  const std::string lockFile = dir / "Team.clb.lock";
  const std::string record = "kestrix lock\nhost build-server-7\npid 1\ntime 0\nid 99\n";
  test::WriteBytes(lockFile, test::Bytes(record));
  const auto before = test::ReadBytes(dir / "Team.clb");
  for (const char* command : {"lock", "unlock", "name"}) {
    SCOPED_TRACE(command);
    const auto run = Kbank(std::string(command) + " " + bank + " 4" +
                           (std::string(command) == "name" ? " x" : ""));
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, "kbank: The bank Team is being changed on build-server-7; try again.\n");
  }
  EXPECT_EQ(test::ReadBytes(dir / "Team.clb"), before);
  EXPECT_EQ(test::ReadBytes(lockFile), test::Bytes(record)) << "another's lock stays as it is";

  // Silent for 31 s: its holder is taken to be gone.
  const timespec old[2] = {{::time(nullptr) - 31, 0}, {::time(nullptr) - 31, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, lockFile.c_str(), old, 0), 0);
  const auto run = Kbank("lock " + bank + " 4");
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_TRUE(Stored(dir / "Team.clb").Clips[4].Flags & cfLocked);
  EXPECT_EQ(test::FilesIn(dir.Path()), std::vector<std::string>{"Team.clb"});
}

// Many kbank processes at once on one bank, each changing its own clipboard: each re-reads the
// header under the lock and applies only its change, so none undoes another's.
TEST(KbankLock, ChangesMadeAtOnceAreAllKept) {
  test::TTempDir dir;
  test::WriteBank(dir.Path(), "Team");
  const std::string bank = "'" + dir / "Team.clb" + "'";
  std::string command;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < MaxClips; ++i) {
      command += KBANK_PATH " name " + bank + " " + std::to_string(i) + " name-" +
                 std::to_string(round) + "-" + std::to_string(i) + " & ";
      command += KBANK_PATH " " + std::string(round == 1 ? "unlock " : "lock ") + bank + " " +
                 std::to_string(i) + " & ";
    }
    command += "wait; ";
  }
  const auto run = test::RunCommandSplit(command);
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  const TBankHeader stored = Stored(dir / "Team.clb");
  for (int i = 0; i < MaxClips; ++i) {
    EXPECT_EQ(FieldText(stored.Clips[i].Name), "name-2-" + std::to_string(i));
    EXPECT_TRUE(stored.Clips[i].Flags & cfLocked) << i;
  }
}

}  // namespace
}  // namespace kestrix
