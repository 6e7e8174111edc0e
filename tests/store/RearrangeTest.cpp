#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

#include "store/Banks.h"
#include "store/FieldText.h"
#include "store/Rearrange.h"
#include "support/BankFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;

// Each clipboard carries a tag ("c3" for the one made at position 3) in its slot description,
// its header name and the first bytes of its file, so that after rearranging every position can
// be checked to hold one clipboard whole.
class RearrangeTest : public ::testing::Test {
 protected:
  RearrangeTest() : banks(dialogs, home.Path()) { fs::create_directory(local()); }
  std::string local() const { return home / "LOCAL/"; }

  TBankItem& AddBank(std::uint8_t kind = bkLocal, std::uint8_t access = 0) {
    auto header = test::MakeHeader("Work");
    header.Access = access;
    test::WriteBank(local(), header);
    auto entry = test::MakeEntry("Work", kind);
    banks.LoadBanks(&entry, 1);
    return *banks.BankAt(0);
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
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(tag.size())), tag) << i;
      }
      tags.push_back(tag);
    }
    return tags;
  }

  test::TTempDir home;
  test::TScriptedDialogs dialogs;
  TBanks banks;
};

using Tags = std::vector<std::string>;

TEST_F(RearrangeTest, BySizeSmallestFirstMovesTheFilesAlongAndIgnoresALeftoverTemporary) {
  TBankItem& bank = AddBank();
  Put(bank, 0, 500);
  Put(bank, 1, 100);
  Put(bank, 2, 300);
  // Left by an interrupted run: it would block the first move aside.
  test::WriteBytes(local() + "rename.tmp", test::Bytes("stale"));
  RearrangeClips(banks, bank, SizeKey, false);
  EXPECT_EQ(Positions(bank), (Tags{"", "", "", "", "", "", "", "c1", "c2", "c0"}));
  EXPECT_EQ(bank.Slots[7].Size, 100);
  EXPECT_EQ(bank.Slots[9].Size, 500);
  EXPECT_EQ(bank.Modified, 1);
  EXPECT_FALSE(fs::exists(local() + "rename.tmp"));
  // Removed before any exchange, also when the order is already right and nothing moves.
  test::WriteBytes(local() + "rename.tmp", test::Bytes("stale"));
  RearrangeClips(banks, bank, SizeKey, false);
  EXPECT_EQ(Positions(bank), (Tags{"", "", "", "", "", "", "", "c1", "c2", "c0"}));
  EXPECT_FALSE(fs::exists(local() + "rename.tmp"));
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
  for (const Case c : {Case{baPasting, false}, Case{baPasting | baModifying, false}, Case{baCopying, true}}) {
    banks.RemoveBank(0);
    TBankItem& bank = AddBank(bkLinked, c.access);
    Put(bank, 0, 500);
    Put(bank, 1, 100);
    RearrangeClips(banks, bank, SizeKey, false);
    const Tags expected = c.sorted ? Tags{"", "", "", "", "", "", "", "", "c1", "c0"}
                                   : Tags{"c0", "c1", "", "", "", "", "", "", "", ""};
    EXPECT_EQ(Positions(bank), expected) << int(c.access);
    EXPECT_EQ(bank.Modified, c.sorted ? 1 : 0) << int(c.access);
  }
}

TEST_F(RearrangeTest, AnExchangeThatCannotMoveAFileAsideLosesNothing) {
  TBankItem& bank = AddBank();
  Put(bank, 0, 200, ctHTML);
  Put(bank, 1, 300, ctText);
  Put(bank, 2, 400, ctRTF);
  // A directory in the way of the temporary name: it cannot be removed, nor renamed over.
  fs::create_directories(local() + "rename.tmp/inside");
  RearrangeClips(banks, bank, TypeKey, true);
  // Every exchange needs a file moved aside first; none can be made, and nothing is lost.
  EXPECT_EQ(Positions(bank), (Tags{"c0", "c1", "c2", "", "", "", "", "", "", ""}));
  EXPECT_TRUE(fs::is_directory(local() + "rename.tmp/inside"));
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
  if (!SetImmutable(stuck, true)) GTEST_SKIP() << "needs the immutable attribute (root, ext4 and the like)";
  // The file of 0 goes aside, then the file of 1 cannot take its place: 0 must come back.
  RearrangeClips(banks, bank, SizeKey, false);
  SetImmutable(stuck, false);
  EXPECT_EQ(Positions(bank), (Tags{"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}));
  EXPECT_FALSE(fs::exists(local() + "rename.tmp"));
}

}  // namespace
}  // namespace kestrix
