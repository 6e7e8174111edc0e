#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "store/BankFiles.h"
#include "store/Banks.h"
#include "base/FieldText.h"
#include "store/Rearrange.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;

// Each clipboard carries a tag ("c3" for the one made at position 3) in its slot description,
// its header name and the first bytes of its file, so that after rearranging every position can
// be checked to hold one clipboard whole.
class RearrangeTest : public ::testing::Test {
 protected:
  RearrangeTest() : banks(home.Path()) { fs::create_directory(local()); }
  std::string local() const { return home / "LOCAL/"; }
  // The files and folders under LOCAL/.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(local())) {
      names.insert(fs::relative(item.path(), local()).string());
    }
    return names;
  }

  TBankItem& AddBank(std::uint8_t kind = bkLocal, std::uint8_t access = 0) {
    auto header = test::MakeHeader("Work");
    header.Access = access;
    test::WriteBank(local(), header);
    auto entry = test::MakeEntry("Work", kind);
    banks.LoadBanks(&entry, 1);
    return *banks.BankAt(0);
  }

  // True when the bank file carries the clipboard names and locks the bank now shows.
  bool HeaderWritten(const TBankItem& bank) const {
    TBankHeader disk{};
    return ReadBankHeader(banks.BankFilePath(bank.Entry), disk).Ok() &&
           std::memcmp(disk.Clips, bank.Header.Clips, sizeof disk.Clips) == 0;
  }

  // A clipboard at `i` whose file is `size` bytes long.
  void Put(TBankItem& bank, int i, int size, std::uint8_t type = ctText, TDateTime date = 40000,
           bool locked = false) {
    const std::string tag = "c" + std::to_string(i);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), '.');
    std::copy(tag.begin(), tag.end(), bytes.begin());
    test::WriteBytes(banks.ClipFilePath(bank, i), bytes);
    TClipSlot& slot = bank.Slots[i];
    slot.Size = size;
    slot.ClipType = type;
    slot.Date = date;
    SetFieldText(slot.Description, tag);
    SetFieldText(bank.Header.Clips[i].Name, tag);
    bank.Header.Clips[i].Flags = locked ? cfLocked : 0;
  }

  // The tag of the clipboard at each position ("" for an empty one), checking that slot, header
  // name and file agree and that the file has the slot's size.
  std::vector<std::string> Positions(const TBankItem& bank) const {
    std::vector<std::string> tags;
    for (int i = 0; i < MaxClips; ++i) {
      const std::string path = banks.ClipFilePath(bank, i);
      const std::string tag = FieldText(bank.Slots[i].Description);
      EXPECT_EQ(FieldText(bank.Header.Clips[i].Name), tag) << "position " << i;
      if (bank.Slots[i].Size == 0) {
        EXPECT_FALSE(fs::exists(path)) << "empty position " << i << " has a file";
      } else if (!fs::exists(path)) {
        ADD_FAILURE() << "position " << i << " has lost its file";
      } else {
        EXPECT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(bank.Slots[i].Size)) << i;
        const auto bytes = test::ReadBytes(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(tag.size())), tag)
            << i;
      }
      tags.push_back(tag);
    }
    return tags;
  }

  test::TTempDir home;
  TBanks banks;
};

using Tags = std::vector<std::string>;

TEST_F(RearrangeTest, BySizeSmallestFirstMovesTheFilesAlong) {
  TBankItem& bank = AddBank();
  Put(bank, 0, 500);
  Put(bank, 1, 100);
  Put(bank, 2, 300);
  EXPECT_TRUE(RearrangeClips(banks, bank, SizeKey, false).empty());
  EXPECT_EQ(Positions(bank), (Tags{"", "", "", "", "", "", "", "c1", "c2", "c0"}));
  EXPECT_EQ(bank.Slots[7].Size, 100);
  EXPECT_EQ(bank.Slots[9].Size, 500);
  // The names and locks are written with the moves, not at some later save.
  EXPECT_EQ(bank.Modified, 0);
  EXPECT_TRUE(HeaderWritten(bank));
  EXPECT_EQ(Listing(), (std::set<std::string>{"Work.clb", "Work.007", "Work.008", "Work.009"}));
}

TEST_F(RearrangeTest, ByTypeTextPictureRtfHtmlDataThenEmpty) {
  TBankItem& bank = AddBank();
  Put(bank, 0, 600, ctText);
  Put(bank, 1, 600, ctGraphics);
  Put(bank, 2, 600, ctHTML);
  Put(bank, 5, 600, ctRTF);
  Put(bank, 6, 600, 9);  // an unknown code counts as other data
  Put(bank, 8, 600, ctData);
  RearrangeClips(banks, bank, TypeKey, true);
  EXPECT_EQ(Positions(bank), (Tags{"c0", "c1", "c5", "c2", "c6", "c8", "", "", "", ""}));
}

TEST_F(RearrangeTest, ByDateNewestFirstAndSameMinuteTiesKeepTheirOrder) {
  TBankItem& bank = AddBank();
  const TDateTime day = 44000;
  const TDateTime minute = 1.0 / (24 * 60), second = minute / 60;
  const TDateTime tenFifteen = day + 10 / 24.0 + 15 * minute;
  Put(bank, 0, 600, ctText, day - 100);
  Put(bank, 1, 600, ctText, day + 1);
  // Same minute, the later one second: were seconds compared, c3 would come before c2.
  Put(bank, 2, 600, ctText, tenFifteen + 5 * second);
  Put(bank, 3, 600, ctText, tenFifteen + 51 * second);
  Put(bank, 4, 600, ctText, tenFifteen + 90 * second);  // the next minute
  RearrangeClips(banks, bank, DateKey, true);
  EXPECT_EQ(Positions(bank), (Tags{"c1", "c4", "c2", "c3", "c0", "", "", "", "", ""}));
}

TEST_F(RearrangeTest, LockFlagsTravelWithTheirClipboards) {
  TBankItem& bank = AddBank();
  // Sizes already ascending except that the smallest, locked, sits at 4: one exchange 4 <-> 0.
  Put(bank, 0, 500);
  for (int i = 1; i <= 3; ++i) Put(bank, i, 100 * (i + 1));
  Put(bank, 4, 100, ctText, 40000, true);
  for (int i = 5; i < MaxClips; ++i) Put(bank, i, 100 * (i + 1));
  RearrangeClips(banks, bank, SizeKey, false);
  EXPECT_EQ(Positions(bank), (Tags{"c4", "c1", "c2", "c3", "c0", "c5", "c6", "c7", "c8", "c9"}));
  EXPECT_TRUE(bank.IsLocked(0));
  EXPECT_FALSE(bank.IsLocked(4));
  for (int i = 1; i < MaxClips; ++i) EXPECT_FALSE(bank.IsLocked(i)) << i;
}

TEST_F(RearrangeTest, LinkedBankNeedsTheCopyingRight) {
  struct Case {
    std::uint8_t access;
    bool sorted;
  };
  for (const Case c :
       {Case{baPasting, false}, Case{baPasting | baModifying, false}, Case{baCopying, true}}) {
    banks.RemoveBank(0);
    TBankItem& bank = AddBank(bkLinked, c.access);
    Put(bank, 0, 500);
    Put(bank, 1, 100);
    RearrangeClips(banks, bank, SizeKey, false);
    const Tags expected = c.sorted ? Tags{"", "", "", "", "", "", "", "", "c1", "c0"}
                                   : Tags{"c0", "c1", "", "", "", "", "", "", "", ""};
    EXPECT_EQ(Positions(bank), expected) << int(c.access);
    EXPECT_EQ(bank.Modified, 0) << int(c.access);
    if (c.sorted) {
      EXPECT_TRUE(HeaderWritten(bank)) << int(c.access);
    }
  }
}

// A clipboard file whose text (and description) is `tag`, padded to `size` bytes.
std::vector<std::uint8_t> ClipFile(const std::string& tag, std::size_t size = 700) {
  std::vector<std::uint8_t> data(tag.begin(), tag.end());
  data.resize(size - 540 - 8, '.');
  return test::MakeClipFile(ctText, tag, {{CF_TEXT, "", data}});
}

// Holds the lock that a rearrangement in another process holds on a file it has put aside.
class TOtherProcessLock {
 public:
  explicit TOtherProcessLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    EXPECT_EQ(::fcntl(fd_, F_OFD_SETLK, &lock), 0);
  }
  ~TOtherProcessLock() { ::close(fd_); }

 private:
  int fd_;
};

TEST_F(RearrangeTest, LeftoversOfAnInterruptedRunArePutBackOrKeptNeverRemoved) {
  TBankItem& bank = AddBank();
  Put(bank, 0, 900);
  Put(bank, 1, 600);
  // Put aside by runs that were killed: the fixed name of earlier versions, and a newer one.
  test::WriteBytes(local() + "rename.tmp", ClipFile("old", 800));
  test::WriteBytes(local() + "rename-Ab12Cd.tmp", ClipFile("new", 700));
  // Not to be touched: one a running rearrangement holds, a file that is no clipboard (kept and
  // reported), a directory.
  test::WriteBytes(local() + "rename-Live01.tmp", ClipFile("live", 750));
  TOtherProcessLock running(local() + "rename-Live01.tmp");
  test::WriteBytes(local() + "rename-Junk01.tmp", test::Bytes("stale"));
  fs::create_directories(local() + "rename-Dir001.tmp/inside");

  const auto kept = RearrangeClips(banks, bank, SizeKey, false);
  EXPECT_EQ(kept, std::vector<std::string>{local() + "rename-Junk01.tmp"});
  // Back in clipboards of the bank, and sorted with the others.
  std::vector<std::string> texts;
  for (int i = 0; i < MaxClips; ++i) texts.push_back(FieldText(bank.Slots[i].Description));
  EXPECT_EQ(texts, (Tags{"", "", "", "", "", "", "c1", "new", "old", "c0"}));
  EXPECT_EQ(test::ReadBytes(banks.ClipFilePath(bank, 8)), ClipFile("old", 800));
  EXPECT_EQ(bank.Slots[7].Size, 700);
  EXPECT_FALSE(banks.Contents(bank, 7).TextData.IsNone());
  EXPECT_EQ(Listing(), (std::set<std::string>{"Work.clb", "Work.006", "Work.007", "Work.008",
                                              "Work.009", "rename-Live01.tmp", "rename-Junk01.tmp",
                                              "rename-Dir001.tmp", "rename-Dir001.tmp/inside"}));

  // No empty clipboard left: the leftover is kept where it is, and said so.
  for (int i = 0; i < MaxClips; ++i) Put(bank, i, 1000 + i);
  test::WriteBytes(local() + "rename-Xy98Zw.tmp", ClipFile("full", 700));
  const auto keptWhenFull = RearrangeClips(banks, bank, SizeKey, false);
  EXPECT_EQ(std::count(keptWhenFull.begin(), keptWhenFull.end(), local() + "rename-Xy98Zw.tmp"), 1);
  EXPECT_EQ(test::ReadBytes(local() + "rename-Xy98Zw.tmp"), ClipFile("full", 700));
}

// The contents of every file of the folder that a clipboard file or a put-aside one may be,
// sorted: what no exchange may lose or duplicate.
std::vector<std::vector<std::uint8_t>> AllContents(const std::string& directory) {
  std::vector<std::vector<std::uint8_t>> all;
  for (const auto& item : fs::directory_iterator(directory)) {
    if (item.path().extension() != ".clb") all.push_back(test::ReadBytes(item.path()));
  }
  std::sort(all.begin(), all.end());
  return all;
}

TEST_F(RearrangeTest, ExchangesKilledMidwayLoseNothingAndTheNextRunPutsThemBack) {
  TBankItem& bank = AddBank();
  for (int i = 0; i < 8; ++i)
    test::WriteBytes(banks.ClipFilePath(bank, i), ClipFile("k" + std::to_string(i), 600 + 10 * i));
  const auto before = AllContents(local());
  for (int round = 0; round < 5; ++round) {
    const pid_t child = fork();
    if (child == 0) {
      std::vector<std::string> strays;
      for (unsigned n = 0;; ++n) {
        ExchangeClipFiles(banks.ClipFilePath(bank, n % 10),
                          banks.ClipFilePath(bank, (n * 7 + 3) % 10), strays,
                          TExchangeWay::TemporaryName);
      }
    }
    ::usleep(20000 + 7000 * round);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(AllContents(local()), before) << round;
    banks.RemoveBank(0);
    TBankItem& reloaded = AddBank();
    EXPECT_TRUE(RearrangeClips(banks, reloaded, SizeKey, true).empty()) << round;
    EXPECT_EQ(AllContents(local()), before) << round;
    for (const auto& name : Listing()) EXPECT_FALSE(name.starts_with("rename")) << name;
  }
}

TEST_F(RearrangeTest, ConcurrentExchangesInOneFolderLoseNothing) {
  for (const TExchangeWay way : {TExchangeWay::Atomic, TExchangeWay::TemporaryName}) {
    TBankItem& bank = AddBank();
    // Eight clipboards and two empty ones, so that single moves are raced too.
    for (int i = 0; i < 8; ++i)
      test::WriteBytes(banks.ClipFilePath(bank, i),
                       ClipFile("k" + std::to_string(i), 600 + 10 * i));
    const auto before = AllContents(local());
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
      children[c] = fork();
      if (children[c] == 0) {
        std::vector<std::string> strays;
        std::mt19937 random(static_cast<unsigned>(c));
        for (int n = 0; n < 3000; ++n) {
          ExchangeClipFiles(banks.ClipFilePath(bank, static_cast<int>(random() % 10)),
                            banks.ClipFilePath(bank, static_cast<int>(random() % 10)), strays, way);
        }
        _exit(0);
      }
    }
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    EXPECT_EQ(AllContents(local()), before) << static_cast<int>(way);
    for (const auto& name : Listing()) fs::remove(local() + name);
    banks.RemoveBank(0);
  }
}

// Sets or clears the immutable attribute of a file: such a file cannot be renamed, nor replaced.
bool SetImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

TEST_F(RearrangeTest, AnExchangeWhoseSecondFileCannotMoveLosesNothing) {
  TBankItem& bank = AddBank();
  Put(bank, 0, 500);
  Put(bank, 1, 100);
  for (int i = 2; i < MaxClips; ++i) Put(bank, i, 1000 + i);  // the one exchange is 0 <-> 1
  const std::string stuck = banks.ClipFilePath(bank, 1);
  if (!SetImmutable(stuck, true))
    GTEST_SKIP() << "needs the immutable attribute (root, ext4 and the like)";
  // The file of 0 goes aside, then the file of 1 cannot take its place: 0 must come back.
  RearrangeClips(banks, bank, SizeKey, false);
  SetImmutable(stuck, false);
  EXPECT_EQ(Positions(bank), (Tags{"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}));
  for (const auto& name : Listing()) EXPECT_FALSE(name.starts_with("rename")) << name;
}

}  // namespace
}  // namespace kestrix
