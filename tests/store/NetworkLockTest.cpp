// The lock of a shared bank between machines: a lock file made with O_EXCL, its stale rules, and
// take-overs that stay exclusive when several processes find the same stale lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <set>

#include "base/FieldText.h"
#include "store/BankFiles.h"
#include "store/Banks.h"
#include "store/NetworkLock.h"
#include "support/BankFixture.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

constexpr std::int64_t Start = 1'800'000'000'000;  // some wall-clock time, in ms

// A clock that moves only when the lock waits, and a process table of our own.
struct TFakeSystem {
  std::int64_t Now = Start;
  int Sleeps = 0;
  std::set<std::int64_t> Alive;

  TLockSeams Seams(const std::string& host, std::int64_t pid) {
    TLockSeams seams;
    seams.NowMs = [this] { return Now; };
    seams.ProcessAlive = [this](std::int64_t p) { return Alive.count(p) > 0; };
    seams.Sleep = [this](int ms) {
      Now += ms;
      ++Sleeps;
    };
    seams.Host = host;
    seams.Pid = pid;
    return seams;
  }
};

std::string Record(const std::string& host, std::int64_t pid, std::int64_t timeMs) {
  return "kestrix lock\nhost " + host + "\npid " + std::to_string(pid) + "\ntime " +
         std::to_string(timeMs) + "\nid 1234\n";
}

void PlantLock(const std::string& path, const std::string& text, std::int64_t modifiedMs) {
  test::WriteBytes(path, test::Bytes(text));
  timespec times[2];
  times[0].tv_sec = modifiedMs / 1000;
  times[0].tv_nsec = (modifiedMs % 1000) * 1000000;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string TextOf(const std::string& path) {
  const auto bytes = test::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Each stale rule, and what is not stale: a lock is taken over only when its holder is known to
// be gone or has not refreshed it for 30 s. A process of another host is never looked up here.
TEST(NetworkLock, TakesOverOnlyWhatTheStaleRulesCallLeft) {
  struct Case {
    const char* what;
    std::string text;
    std::int64_t ageMs;
    bool taken;
  };
  const Case cases[] = {
      {"this host, holder gone", Record("here", 41, Start), 0, true},
      {"this host, holder alive", Record("here", 42, Start), 0, false},
      {"this host, holder alive, not refreshed for 30 s", Record("here", 42, Start), 30001, true},
      {"this host, holder alive, refreshed 29 s ago", Record("here", 42, Start), 29000, false},
      {"another host, a pid unknown here", Record("there", 41, Start), 0, false},
      {"another host, refreshed 29 s ago", Record("there", 41, Start), 29000, false},
      {"another host, not refreshed for 30 s", Record("there", 41, Start), 30001, true},
      {"not yet written by its maker", "", 1000, false},
      {"never written: its maker died", "", 30001, true},
      {"our own pid, left by an earlier process", Record("here", 7, Start), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TTempDir dir;
    const std::string path = dir / "Shared.clb.lock";
    TFakeSystem system;
    system.Alive = {7, 42};
    PlantLock(path, c.text, Start - c.ageMs);
    {
      const TNetworkLock lock(path, 500, system.Seams("here", 7));
      EXPECT_EQ(lock.Held(), c.taken);
      const TLockRecord holder = ParseLockRecord(TextOf(path));
      if (c.taken) {
        EXPECT_EQ(system.Sleeps, 0) << "a stale lock is taken at once";
        EXPECT_TRUE(holder.Parsed && holder.Host == "here" && holder.Pid == 7) << TextOf(path);
        EXPECT_EQ(holder.TimeMs, Start);
      } else {
        EXPECT_GE(system.Now - Start, 500) << "waited before refusing";
        EXPECT_LE(system.Now - Start, 500 + TNetworkLock::PollMs);
        EXPECT_EQ(TextOf(path), c.text) << "a refused taker leaves the lock alone";
        EXPECT_EQ(lock.HolderHost(), ParseLockRecord(c.text).Host);
      }
      EXPECT_EQ(test::FilesIn(dir.Path()), std::vector<std::string>{"Shared.clb.lock"});
    }
    // The holder removes its lock; a refused taker removes nothing.
    EXPECT_EQ(test::FilesIn(dir.Path()).size(), c.taken ? 0u : 1u);
  }
}

// A holder's refresh keeps its lock from going stale however long it holds it.
TEST(NetworkLock, RefreshedLockStaysWithItsHolder) {
  test::TTempDir dir;
  const std::string path = dir / "Shared.clb.lock";
  TFakeSystem system;
  TNetworkLock holder(path, 0, system.Seams("machine-a", 100));
  ASSERT_TRUE(holder.Held());
  EXPECT_EQ(holder.HolderHost(), "");
  system.Now += 25000;
  holder.Refresh();
  system.Now += 25000;  // 50 s after it was made, 25 s after its refresh
  const TNetworkLock other(path, 0, system.Seams("machine-b", 200));
  EXPECT_FALSE(other.Held());
  EXPECT_EQ(other.HolderHost(), "machine-a");
  system.Now += 5001;  // now 30 s without a refresh: machine-a is taken to be gone
  const TNetworkLock later(path, 0, system.Seams("machine-b", 200));
  EXPECT_TRUE(later.Held());
}

TEST(NetworkLock, RefusalNamesTheBankAndTheHoldersHost) {
  EXPECT_EQ(BankBeingChangedText("Team notes", "office-pc"),
            "The bank Team notes is being changed on office-pc; try again.");
  // The host comes from a file anyone on the share may write.
  EXPECT_EQ(ParseLockRecord("host pc\x1b]0;x\a\r\npid 1\ntime 2\n").Host, "pc?]0;x??");
  EXPECT_EQ(ParseLockRecord("host " + std::string(5000, 'h') + "\npid 1\ntime 2\n").Host.size(),
            64u);
  EXPECT_FALSE(ParseLockRecord("host pc\npid 1\ntime 2").Parsed) << "not written whole yet";
  EXPECT_FALSE(ParseLockRecord("host pc\npid x\ntime 2\n").Parsed);

  // Through the bank list: a shared bank whose lock another host holds is not written.
  test::TTempDir dir;
  test::WriteBank(dir.Path(), "Team");
  TBanks banks(dir.Path());
  const TBankListEntry entry = test::MakeEntry("Team", bkNetwork, dir.Path());
  banks.LoadBanks(&entry, 1);
  TBankItem* bank = banks.BankAt(0);
  ASSERT_NE(bank, nullptr);
  ASSERT_TRUE(TBanks::IsShared(*bank));
  EXPECT_EQ(banks.BankLockPath(*bank), dir / "Team.clb.lock");
  PlantLock(dir / "Team.clb.lock", Record("office-pc", 1, Start), TLockSeams::System().NowMs());
  const auto before = test::ReadBytes(dir / "Team.clb");
  banks.SetClipLock(bank, 2, true);
  std::string refusal;
  EXPECT_FALSE(banks.SaveBankHeader(*bank, &refusal));
  EXPECT_EQ(refusal, "The bank Team is being changed on office-pc; try again.");
  EXPECT_EQ(test::ReadBytes(dir / "Team.clb"), before);
  EXPECT_TRUE(bank->Modified) << "kept for the next save";
  EXPECT_EQ(banks.SaveModified(), std::vector<std::string>{refusal});

  ASSERT_EQ(::unlink((dir / "Team.clb.lock").c_str()), 0);
  EXPECT_TRUE(banks.SaveModified().empty());
  EXPECT_FALSE(bank->Modified);
  TBankHeader stored{};
  ASSERT_TRUE(ReadBankHeader(dir / "Team.clb", stored).Ok());
  EXPECT_TRUE(stored.Clips[2].Flags & cfLocked);
  EXPECT_EQ(test::FilesIn(dir.Path()), std::vector<std::string>{"Team.clb"});
}

// The race a take-over must survive, made to happen every time: B finds the lock stale, and
// before B acts on it, A takes it over and holds a fresh lock in its place. B must leave A's lock
// alone and wait; a taker that simply removed what it found stale would hold it beside A.
TEST(NetworkLock, LateTakerLeavesTheFreshLockOfTheFirst) {
  test::TTempDir dir;
  const std::string path = dir / "Shared.clb.lock";
  TFakeSystem system;
  system.Alive = {200, 300};
  PlantLock(path, Record("here", 41, Start), Start);
  std::unique_ptr<TNetworkLock> first;
  TLockSeams late = system.Seams("here", 300);
  late.ProcessAlive = [&](std::int64_t pid) {
    if (!first) first = std::make_unique<TNetworkLock>(path, 0, system.Seams("here", 200));
    return system.Alive.count(pid) > 0;
  };
  const TNetworkLock second(path, 200, late);
  ASSERT_TRUE(first && first->Held());
  EXPECT_FALSE(second.Held());
  EXPECT_EQ(ParseLockRecord(TextOf(path)).Pid, 200);
  EXPECT_EQ(test::FilesIn(dir.Path()), std::vector<std::string>{"Shared.clb.lock"});
}

// A taker that dies in the middle of a take-over leaves its break file; the next taker finds
// that one stale too and still takes the lock over, without waiting the 30 s.
TEST(NetworkLock, TakeOverSurvivesATakerThatDiedDoingIt) {
  test::TTempDir dir;
  const std::string path = dir / "Shared.clb.lock";
  PlantLock(path, Record("here", 41, Start), Start);
  const pid_t dying = fork();
  if (dying == 0) {
    TFakeSystem system;
    TLockSeams seams = system.Seams("here", 500);
    int looks = 0;
    // Asked once when it finds the lock, once more under its break file: it dies there.
    seams.ProcessAlive = [&](std::int64_t) {
      if (++looks == 2) _exit(0);
      return false;
    };
    const TNetworkLock lock(path, 0, seams);
    _exit(1);
  }
  ASSERT_EQ(test::WaitForExit(dying), 0);
  ASSERT_EQ(test::FilesIn(dir.Path()).size(), 2u) << "the lock and the dead taker's break file";

  TFakeSystem system;
  const TNetworkLock next(path, 5000, system.Seams("here", 600));
  EXPECT_TRUE(next.Held());
  EXPECT_LE(system.Now - Start, 2 * TNetworkLock::PollMs);
  EXPECT_EQ(ParseLockRecord(TextOf(path)).Pid, 600);
  EXPECT_EQ(test::FilesIn(dir.Path()), std::vector<std::string>{"Shared.clb.lock"});
}

// Takes the lock with the system's seams and marks the time it holds it with a file of its own
// made with O_EXCL: a second holder at the same time finds the mark. Exit 0 when held alone,
// 2 when another held it too, 3 when refused.
int HoldOnce(const std::string& lockPath, const std::string& mark, int holdMs) {
  const TNetworkLock lock(lockPath, 10000);
  if (!lock.Held()) return 3;
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return 2;
  ::close(fd);
  ::usleep(holdMs * 1000);
  ::unlink(mark.c_str());
  return 0;
}

// A pid that no process has: a child that has ended and been waited for.
pid_t GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Several processes find one stale lock at once (its holder gone, or silent for 30 s): exactly
// one takes it over at a time, none removes the fresh lock another made in its place, and all of
// them get it in turn.
TEST(NetworkLock, RacingTakersHoldOneAtATime) {
  test::TTempDir dir;
  const std::string path = dir / "Shared.clb.lock";
  const std::string mark = dir / "held";
  const TLockSeams system = TLockSeams::System();
  constexpr int Takers = 6, Rounds = 12;
  for (int round = 0; round < Rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round % 2 == 0)
      PlantLock(path, Record(system.Host, GonePid(), system.NowMs()), system.NowMs());
    else
      PlantLock(path, Record("elsewhere", 1, system.NowMs() - 40000), system.NowMs() - 40000);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> takers;
    for (int i = 0; i < Takers; ++i) {
      const pid_t child = fork();
      if (child == 0) {
        ::close(go[1]);
        char byte;
        if (::read(go[0], &byte, 1) != 0) _exit(4);  // all start when the pipe closes
        _exit(HoldOnce(path, mark, 10));
      }
      takers.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t taker : takers) EXPECT_EQ(test::WaitForExit(taker), 0);
    EXPECT_TRUE(test::FilesIn(dir.Path()).empty()) << "no lock, break or moved file is left";
  }
}

// A holder killed while it holds the lock leaves the file; the next writer on this host sees that
// its holder is gone and takes it over without waiting for the 30 s.
TEST(NetworkLock, LockOfAKilledHolderIsTakenOverAtOnce) {
  test::TTempDir dir;
  const std::string path = dir / "Shared.clb.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const TNetworkLock lock(path);
    if (::write(ready[1], "x", 1) != 1) _exit(1);
    ::pause();
    _exit(0);
  }
  ::close(ready[1]);
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  EXPECT_FALSE(TNetworkLock(path, 100).Held()) << "its holder is alive";
  ASSERT_EQ(::kill(holder, SIGKILL), 0);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(ParseLockRecord(TextOf(path)).Pid, holder) << "left behind by the killed holder";
  TFakeSystem clock;  // the system's host and processes, a clock that shows any waiting
  TLockSeams seams = TLockSeams::System();
  seams.Sleep = clock.Seams("", 0).Sleep;
  const TNetworkLock next(path, 5000, seams);
  EXPECT_TRUE(next.Held());
  EXPECT_EQ(clock.Sleeps, 0);
  EXPECT_EQ(ParseLockRecord(TextOf(path)).Pid, ::getpid());
}

}  // namespace
}  // namespace kestrix
