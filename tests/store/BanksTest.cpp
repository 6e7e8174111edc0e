#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include "store/BankFiles.h"
#include "store/Banks.h"
#include "base/FieldText.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;

class BanksTest : public ::testing::Test {
 protected:
  BanksTest() : banks(home.Path()) { fs::create_directory(local()); }
  std::string local() const { return home / "LOCAL/"; }
  // Makes a local bank file and loads it through the bank list.
  TBankItem* AddBank(const std::string& name, std::uint8_t kind = bkLocal,
                     std::uint8_t access = 0) {
    auto header = test::MakeHeader(name);
    header.Access = access;
    test::WriteBank(local(), header);
    auto entry = test::MakeEntry(name, kind);
    banks.LoadBanks(&entry, 1);
    return banks.BankAt(banks.BankCount() - 1);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < banks.BankCount(); ++i) names.push_back(banks.BankAt(i)->Name());
    return names;
  }
  std::vector<std::string> LocalFiles() const {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(local())) files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    return files;
  }

  test::TTempDir home;
  TBanks banks;
};

TEST_F(BanksTest, MissingBankIsReportedOnceAndDroppedFromTheStoredList) {
  test::WriteBank(local(), "A");
  test::WriteBank(local(), "C");
  const TBankListEntry entries[] = {test::MakeEntry("A"), test::MakeEntry("B"),
                                    test::MakeEntry("C")};
  EXPECT_EQ(banks.LoadBanks(entries, 3),
            (std::vector<std::string>{"Bank " + local() + "B.clb is not found"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C"}));
  auto stored = banks.StoreEntries();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(std::memcmp(&stored[1], &entries[2], sizeof(TBankListEntry)), 0);
}

TEST_F(BanksTest, BankDirectoryIsTheEntrysOwnOrTheLocalOne) {
  fs::create_directory(home / "net");
  test::WriteBank(home / "net/", "Shared");
  test::WriteBank(local(), "Mine");
  const TBankListEntry entries[] = {test::MakeEntry("Shared", bkNetwork, home / "net/"),
                                    test::MakeEntry("Mine")};
  banks.LoadBanks(entries, 2);
  ASSERT_EQ(banks.BankCount(), 2);
  EXPECT_EQ(banks.BankFilePath(banks.BankAt(0)->Entry), home / "net/Shared.clb");
  EXPECT_EQ(banks.BankFilePath(banks.BankAt(1)->Entry), local() + "Mine.clb");
  EXPECT_EQ(banks.ClipFilePath(*banks.BankAt(0), 2), home / "net/Shared.002");
}

TEST_F(BanksTest, MoveBankShiftsTheBanksBetween) {
  AddBank("X");
  AddBank("Y");
  AddBank("Z");
  banks.MoveBank(0, 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Y", "Z", "X"}));
  banks.MoveBank(2, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"X", "Y", "Z"}));
}

TEST_F(BanksTest, LockAllAndAllLocked) {
  TBankItem* bank = AddBank("A");
  for (int i = 0; i < 5; ++i) bank->Header.Clips[i].Flags = cfLocked;
  bank->Header.Clips[7].Flags = 0x80;  // unknown bits are kept
  EXPECT_FALSE(TBanks::AllLocked(*bank));
  banks.LockAll(bank, true);
  EXPECT_TRUE(TBanks::AllLocked(*bank));
  EXPECT_EQ(bank->Modified, 1);
  banks.LockAll(bank, false);
  EXPECT_FALSE(bank->IsLocked(0));
  EXPECT_EQ(bank->Header.Clips[7].Flags, 0x80);
}

TEST_F(BanksTest, RightsOnLinkedBanks) {
  struct Case {
    std::uint8_t kind, access;
    bool lockChanges, clearDeletes, renameChanges;
  };
  const Case cases[] = {
      {bkLinked, 3, false, true, false}, {bkLinked, 4, true, false, false},
      {bkLinked, 5, true, false, false}, {bkLinked, 2, false, true, false},
      {bkNetwork, 0, true, true, false}, {bkLocal, 0, true, true, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string name = "B" + std::to_string(n++);
    TBankItem* bank = AddBank(name, c.kind, c.access);
    test::WriteTextClip(local() + name + ".001", "x");
    banks.SetClipLock(bank, 1, true);
    EXPECT_EQ(bank->IsLocked(1), c.lockChanges) << name;
    EXPECT_EQ(bank->Modified, c.lockChanges ? 1 : 0) << name;
    banks.RenameClip(bank, 1, "named");
    EXPECT_EQ(FieldText(bank->Header.Clips[1].Name), c.renameChanges ? "named" : "") << name;
    banks.ClearClip(bank, 1);
    EXPECT_EQ(fs::exists(local() + name + ".001"), !c.clearDeletes) << name;
  }
}

TEST_F(BanksTest, ClearingEmptiesSlotsButKeepsNamesAndLocks) {
  TBankItem* bank = AddBank("A");
  test::WriteTextClip(local() + "A.002", "two");
  test::WriteTextClip(local() + "A.005", "five");
  banks.BankAt(0)->Slots[2] = TClipSlot();
  banks.RemoveBank(0);
  bank = AddBank("A");
  bank->Header.Clips[2].Flags = cfLocked;
  SetFieldText(bank->Header.Clips[2].Name, "kept");
  ASSERT_TRUE(banks.Contents(*bank, 2).TextData);
  banks.ClearClip(bank, 2);
  EXPECT_FALSE(fs::exists(local() + "A.002"));
  const TClipSlot& s = bank->Slots[2];
  EXPECT_EQ(s.ClipType, ctData);
  EXPECT_EQ(s.Size, 0);
  EXPECT_EQ(s.Date, 0);
  EXPECT_FALSE(banks.Contents(*bank, 2).TextData);
  EXPECT_TRUE(bank->IsLocked(2));
  EXPECT_EQ(FieldText(bank->Header.Clips[2].Name), "kept");
  EXPECT_EQ(bank->Modified, 0);
  banks.ClearClip(bank, 2);  // a missing file is harmless
  banks.ClearBank(bank);
  EXPECT_FALSE(fs::exists(local() + "A.005"));
  EXPECT_EQ(bank->Slots[5].Size, 0);
  EXPECT_TRUE(fs::exists(local() + "A.clb"));
}

TEST_F(BanksTest, RenameClipStoresAtMost256CharactersAndEmptyClearsTheName) {
  TBankItem* bank = AddBank("A");
  banks.RenameClip(bank, 3, std::string(300, 'n'));
  EXPECT_EQ(FieldText(bank->Header.Clips[3].Name), std::string(256, 'n'));
  banks.RenameClip(bank, 3, "");
  EXPECT_EQ(FieldText(bank->Header.Clips[3].Name), "");
  EXPECT_EQ(bank->Modified, 1);
}

TEST_F(BanksTest, ClipNameIsTheOwnNameDecodedOrTheDefault) {
  TBankItem* bank = AddBank("A");
  EXPECT_EQ(bank->ClipName(0), "clipboard 00");
  EXPECT_EQ(bank->ClipName(9), "clipboard 09");
  SetFieldText(bank->Header.Clips[4].Name, "Caf\xe9");  // stored by the old program in Windows-1252
  EXPECT_EQ(bank->ClipName(4), "Caf\u00e9");
  SetFieldText(bank->Header.Clips[5].Name, "Notes \u00e9");  // already UTF-8
  EXPECT_EQ(bank->ClipName(5), "Notes \u00e9");
}

TEST_F(BanksTest, RenameBankMovesEveryFile) {
  TBankItem* bank = AddBank("A");
  test::WriteTextClip(local() + "A.000", "zero");
  test::WriteTextClip(local() + "A.003", "three");
  const auto clip3 = test::ReadBytes(local() + "A.003");
  auto result = banks.RenameBank(bank, "B");
  ASSERT_TRUE(result.Renamed);
  EXPECT_EQ(result.Error, "");
  EXPECT_EQ(LocalFiles(), (std::vector<std::string>{"B.000", "B.003", "B.clb"}));
  EXPECT_EQ(test::ReadBytes(local() + "B.003"), clip3);
  auto file = test::ReadBytes(local() + "B.clb");
  ASSERT_EQ(file.size(), BankFileSize);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 13), std::string("Kestrix bank\0", 13));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(file.data()) + 13), "B");
  EXPECT_EQ(bank->Name(), "B");
  EXPECT_EQ(bank->FileName(), "B");
  EXPECT_EQ(bank->Modified, 1);
}

TEST_F(BanksTest, RenameBankThatCannotWriteItsNewFileChangesNothing) {
  TBankItem* bank = AddBank("A");
  test::WriteTextClip(local() + "A.000", "zero");
  fs::create_directory(local() + "Blocked.clb");  // the new bank file cannot take this name
  for (std::string name : {std::string("Blocked"), std::string(""), std::string("."),
                           std::string(".."), std::string("../Up"), std::string("a\0b", 3)}) {
    auto result = banks.RenameBank(bank, name);
    EXPECT_FALSE(result.Renamed) << name;
    EXPECT_EQ(result.Error, "Cannot rename bank file") << name;
    EXPECT_EQ(bank->Name(), "A");
    EXPECT_EQ(bank->Modified, 0);
  }
  EXPECT_EQ(LocalFiles(), (std::vector<std::string>{"A.000", "A.clb", "Blocked.clb"}));
  EXPECT_FALSE(fs::exists(home / "Up.clb"));
}

TEST_F(BanksTest, RenameBankIsRefusedOnSharedAndLinkedBanks) {
  TBankItem* bank = AddBank("N", bkNetwork);
  auto result = banks.RenameBank(bank, "M");
  EXPECT_FALSE(result.Renamed);
  EXPECT_EQ(result.Error, "");
  EXPECT_EQ(bank->Name(), "N");
  EXPECT_FALSE(fs::exists(local() + "M.clb"));
}

TEST_F(BanksTest, SaveModifiedWritesOnlyModifiedBanksWhole) {
  TBankItem* a = AddBank("A");
  TBankItem* b = AddBank("B");
  a->Header.Reserved = 0x42;  // carried through as read
  banks.SetClipLock(a, 4, true);
  std::memset(b->Header.Login, 'z', 10);  // changed, but not marked
  const auto bBefore = test::ReadBytes(local() + "B.clb");
  banks.SaveModified();
  auto aFile = test::ReadBytes(local() + "A.clb");
  ASSERT_EQ(aFile.size(), BankFileSize);
  EXPECT_EQ(std::memcmp(aFile.data() + 13, &a->Header, sizeof(TBankHeader)), 0);
  EXPECT_EQ(aFile[2850], 0x42);
  EXPECT_EQ(aFile[270 + 258 * 4], cfLocked);
  EXPECT_EQ(test::ReadBytes(local() + "B.clb"), bBefore);
}

TEST_F(BanksTest, SaveModifiedThatCannotReplaceTheFileLeavesNoTrace) {
  TBankItem* a = AddBank("A");
  a->Modified = 1;
  fs::remove(local() + "A.clb");
  fs::create_directory(local() + "A.clb");
  banks.SaveModified();
  EXPECT_TRUE(fs::is_directory(local() + "A.clb"));
  EXPECT_EQ(LocalFiles(), (std::vector<std::string>{"A.clb"}));
}

// Two managers keep one bank open; each locks and names its own clipboards and writes the header.
// The second to write keeps what the first wrote, and then shows it too.
TEST_F(BanksTest, TwoProgramsOnOneBankKeepEachOthersNamesAndLocks) {
  TBankItem* mine = AddBank("Shared");
  const pid_t other = fork();
  if (other == 0) {
    TBanks theirs(home.Path());
    auto entry = test::MakeEntry("Shared");
    theirs.LoadBanks(&entry, 1);
    TBankItem* bank = theirs.BankAt(0);
    theirs.SetClipLock(bank, 1, true);
    theirs.RenameClip(bank, 5, "theirs");
    _exit(bank && theirs.SaveBankHeader(*bank) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  banks.SetClipLock(mine, 3, true);
  banks.RenameClip(mine, 6, "mine");
  banks.SaveModified();
  TBankHeader stored{};
  ASSERT_TRUE(ReadBankHeader(local() + "Shared.clb", stored).Ok());
  for (const TBankHeader* header : {&stored, &mine->Header}) {
    EXPECT_TRUE(header->Clips[1].Flags & cfLocked);
    EXPECT_TRUE(header->Clips[3].Flags & cfLocked);
    EXPECT_FALSE(header->Clips[4].Flags & cfLocked);
    EXPECT_EQ(FieldText(header->Clips[5].Name), "theirs");
    EXPECT_EQ(FieldText(header->Clips[6].Name), "mine");
  }

  // What one of them changed back is changed back for both: the other's unlock of 1 stands,
  // and an unchanged clipboard is not written over with an old value.
  TBanks theirs(home.Path());
  auto entry = test::MakeEntry("Shared");
  theirs.LoadBanks(&entry, 1);
  theirs.SetClipLock(theirs.BankAt(0), 1, false);
  ASSERT_TRUE(theirs.SaveBankHeader(*theirs.BankAt(0)));
  banks.RenameClip(mine, 7, "later");
  ASSERT_TRUE(banks.SaveBankHeader(*mine));
  ASSERT_TRUE(ReadBankHeader(local() + "Shared.clb", stored).Ok());
  EXPECT_FALSE(stored.Clips[1].Flags & cfLocked);
  EXPECT_EQ(FieldText(stored.Clips[7].Name), "later");
}

TEST(Scramble, KnownStreamAndTwiceRestores) {
  std::uint8_t zeros[4] = {};
  ScrambleText(zeros, sizeof zeros);
  EXPECT_EQ(zeros[0], 0xEE);
  EXPECT_EQ(zeros[1], 0xA4);
  EXPECT_EQ(zeros[2], 0xCD);
  EXPECT_EQ(zeros[3], 0xD7);

  char field[257];
  std::memset(field, 0, sizeof field);
  std::strcpy(field, "secret");
  field[256] = 0x5A;
  char original[257];
  std::memcpy(original, field, sizeof field);
  ScrambleText(field, 256);
  EXPECT_NE(std::memcmp(original, field, 256), 0);
  EXPECT_EQ(field[256], 0x5A);
  ScrambleText(field, 256);
  EXPECT_EQ(std::memcmp(original, field, sizeof field), 0);
}

}  // namespace
}  // namespace kestrix
