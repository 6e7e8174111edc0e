// Making, linking, renaming and deleting banks on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "store/BankFiles.h"
#include "store/Banks.h"
#include "base/FieldText.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> FilesIn(const std::string& directory) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(directory)) files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(BankNames, WhatANewBankMayBeCalled) {
  const std::string longest(LongestBankName, 'n');
  for (const std::string& name : {std::string("Work"), std::string("New bank (2)"), longest,
                                  std::string("\xC3\x89t\xC3\xA9"), std::string("a.b")}) {
    EXPECT_TRUE(IsValidBankName(name)) << name;
  }
  for (const std::string& name :
       {std::string(""), std::string("."), std::string(".."), std::string(".hidden"),
        std::string("a/b"), std::string("tab\there"), std::string("nl\n"), std::string("del\x7F"),
        std::string("a\0b", 3), longest + "n", std::string("\xFF\xFE")}) {
    EXPECT_FALSE(IsValidBankName(name)) << name;
  }
}

TEST(BankNames, TakenNamesIgnoreCaseAndTheProposalCountsOn) {
  test::TTempDir dir;
  EXPECT_EQ(ProposeBankName(dir / "missing/"), "New bank");
  EXPECT_EQ(ProposeBankName(dir.Path()), "New bank");
  test::WriteBank(dir.Path(), "new BANK");
  test::WriteBytes(dir / "New bank (2).007",
                   test::Bytes("stray"));  // a clipboard file without its bank
  test::WriteBytes(dir / "New bank (3).txt", test::Bytes("other"));
  EXPECT_TRUE(BankNameTaken(dir.Path(), "New bank"));
  EXPECT_TRUE(BankNameTaken(dir.Path(), "NEW BANK (2)"));
  EXPECT_FALSE(BankNameTaken(dir.Path(), "New bank (3)"));
  EXPECT_FALSE(BankNameTaken(dir.Path(), "new"));
  EXPECT_EQ(ProposeBankName(dir.Path()), "New bank (3)");

  EXPECT_EQ(CheckNewBankName(dir.Path(), "New Bank").Text, BankExistsText);
  EXPECT_EQ(CheckNewBankName(dir.Path(), "..").Text, InvalidBankNameText);
  EXPECT_TRUE(CheckNewBankName(dir.Path(), "Fresh").Ok());
}

TEST(CreateBank, WritesAnEmptyBankFileAndMakesTheLocalDirectory) {
  test::TTempDir home;
  const std::string local = home / "LOCAL/";
  ASSERT_TRUE(CreateBankFile(local, "Work", {}, true).Ok());
  EXPECT_EQ(FilesIn(local), std::vector<std::string>{"Work.clb"});
  auto bytes = test::ReadBytes(local + "Work.clb");
  ASSERT_EQ(bytes.size(), BankFileSize);
  EXPECT_EQ(std::memcmp(bytes.data(), "Kestrix bank", 13), 0);
  TBankHeader header;
  std::memcpy(&header, bytes.data() + BankSignatureSize, sizeof header);
  EXPECT_EQ(FieldText(header.Name), "Work");
  for (const auto& clip : header.Clips) {
    EXPECT_EQ(clip.Flags, 0);
    EXPECT_EQ(FieldText(clip.Name), "");
  }
  EXPECT_EQ(header.Protected, 0);
  EXPECT_EQ(header.Access, 0);

  // An existing bank, in any letter case, is never replaced; nor is anything written for a bad
  // name.
  const auto before = test::ReadBytes(local + "Work.clb");
  EXPECT_EQ(CreateBankFile(local, "WORK", {}, true).Text, BankExistsText);
  EXPECT_EQ(CreateBankFile(local, "Work", {true, "a", "b", 7}, true).Text, BankExistsText);
  EXPECT_EQ(CreateBankFile(local, "../Up", {}, true).Text, InvalidBankNameText);
  EXPECT_EQ(test::ReadBytes(local + "Work.clb"), before);
  EXPECT_EQ(FilesIn(local), std::vector<std::string>{"Work.clb"});
  EXPECT_FALSE(fs::exists(home / "Up.clb"));

  // A folder that is not there (and is not to be made) or is not a folder.
  EXPECT_EQ(CreateBankFile(home / "none/", "X", {}, false).Text,
            "Cannot write to the folder " + home / "none" + ": No such file or directory");
  test::WriteBytes(home / "file", test::Bytes("x"));
  EXPECT_EQ(CreateBankFile(home / "file/", "X", {}, true).Text,
            "Cannot write to the folder " + home / "file" + ": Not a directory");
}

TEST(CreateBank, ProtectedBankStoresScrambledLoginAndItsRights) {
  test::TTempDir dir;
  ASSERT_TRUE(
      CreateBankFile(dir.Path(), "Team", {true, "admin", "s3cret", baPasting | baModifying}, false)
          .Ok());
  auto bytes = test::ReadBytes(dir / "Team.clb");
  ASSERT_EQ(bytes.size(), BankFileSize);
  EXPECT_EQ(bytes[2851], 1);
  EXPECT_EQ(bytes[3366], 5);
  // Stored scrambled: unscrambling the 256 bytes at the field's offset gives the clear text.
  char login[257];
  std::memcpy(login, bytes.data() + 2852, sizeof login);
  EXPECT_NE(std::string(login, 5), "admin");
  ScrambleText(login, 256);
  EXPECT_EQ(FieldText(login), "admin");

  TBankHeader header;
  ASSERT_TRUE(ReadBankHeader(dir / "Team.clb", header).Ok());
  EXPECT_TRUE(LoginMatches(header, "admin", "s3cret"));
  for (auto [l, p] : {std::pair{"admin", "s3cre"}, {"Admin", "s3cret"}, {"", ""}, {"admin", ""}})
    EXPECT_FALSE(LoginMatches(header, l, p)) << l << "/" << p;
  EXPECT_EQ(UnscrambledField(header.Password), "s3cret");

  // The longest login and password that fit are kept whole; one byte more would be cut, and the
  // bank could never be linked with what the user typed: it is refused, and no file is made.
  std::string longest;
  for (int i = 0; i < 128; ++i) longest += "\xC3\xA9";  // 128 characters of two bytes each
  ASSERT_TRUE(CreateBankFile(dir.Path(), "Long", {true, longest, longest, 0}, false).Ok());
  ASSERT_TRUE(ReadBankHeader(dir / "Long.clb", header).Ok());
  EXPECT_TRUE(LoginMatches(header, longest, longest));
  for (auto [l, p] :
       {std::pair{longest + "e", std::string("pw")}, {std::string("me"), longest + "\xC3\xA9"}}) {
    EXPECT_EQ(CreateBankFile(dir.Path(), "Longer", {true, l, p, 0}, false).Text, LoginTooLongText);
    EXPECT_FALSE(std::filesystem::exists(dir / "Longer.clb"));
  }
}

TEST(LinkBank, OnlyWholeBankFilesNamedClbCount) {
  test::TTempDir dir;
  test::WriteBank(dir.Path(), "Good");
  auto good = test::ReadBytes(dir / "Good.clb");
  test::WriteBytes(dir / "Good.bak", good);
  test::WriteBytes(dir / "Short.clb", {good.begin(), good.end() - 1});
  auto foreign = good;
  foreign[3] = 'X';
  test::WriteBytes(dir / "Foreign.clb", foreign);
  test::WriteBytes(dir / ".clb", good);
  TBankHeader header;
  EXPECT_TRUE(ReadBankHeader(dir / "Good.clb", header).Ok());
  EXPECT_EQ(FieldText(header.Name), "Good");
  for (const char* name : {"Good.bak", "Short.clb", "Foreign.clb", ".clb", "Missing.clb"}) {
    TOutcome outcome = ReadBankHeader(dir / name, header);
    EXPECT_EQ(outcome.Kind, TOutcome::Error) << name;
    EXPECT_EQ(outcome.Text, NotABankFileText) << name;
  }
  fs::create_directory(dir / "Dir.clb");
  EXPECT_EQ(ReadBankHeader(dir / "Dir.clb", header).Text, NotABankFileText);
}

TEST(LinkBank, ListedBanksAreFoundByTheirRealPath) {
  test::TTempDir home;
  TBanks banks(home.Path());
  fs::create_directories(home / "net/share");
  fs::create_directory_symlink(home / "net/share", home / "alias");
  test::WriteBank(home / "net/share/", "Team");
  const TBankListEntry entry = test::MakeEntry("Team", bkNetwork, home / "net/share/");
  banks.LoadBanks(&entry, 1);
  ASSERT_EQ(banks.BankCount(), 1);
  EXPECT_TRUE(IsBankListed(banks, home / "alias/Team.clb"));
  EXPECT_TRUE(IsBankListed(banks, home / "net/../net/share/Team.clb"));
  test::WriteBank(home / "net/", "Team");
  EXPECT_FALSE(IsBankListed(banks, home / "net/Team.clb"));

  TBankListEntry linked;
  ASSERT_TRUE(MakeBankEntry(home / "alias/", "Team", bkLinked, linked).Ok());
  EXPECT_EQ(FieldText(linked.Directory), home / "alias/");
  EXPECT_EQ(FieldText(linked.FileName), "Team");
  EXPECT_EQ(linked.Kind, bkLinked);
  EXPECT_EQ(MakeBankEntry("/" + std::string(260, 'd') + "/", "Team", bkLinked, linked).Text,
            PathTooLongText);
  EXPECT_TRUE(MakeBankEntry("/" + std::string(258, 'd') + "/", "Team", bkLinked, linked).Ok());
}

TEST(RenameBank, AClipboardFileInTheWayUndoesEverything) {
  test::TTempDir home;
  TBanks banks(home.Path());
  const std::string local = home / "LOCAL/";
  fs::create_directory(local);
  test::WriteBank(local, "A");
  test::WriteTextClip(local + "A.000", "zero");
  test::WriteTextClip(local + "A.005", "five");
  test::WriteBytes(local + "B.005", test::Bytes("someone else's"));
  const TBankListEntry entry = test::MakeEntry("A");
  banks.LoadBanks(&entry, 1);
  TBankItem* bank = banks.BankAt(0);
  const auto zero = test::ReadBytes(local + "A.000");

  const TBanks::TRenameResult result = banks.RenameBank(bank, "B");
  EXPECT_FALSE(result.Renamed);
  EXPECT_EQ(result.Error, "Cannot rename bank file");
  EXPECT_EQ(FilesIn(local), (std::vector<std::string>{"A.000", "A.005", "A.clb", "B.005"}));
  EXPECT_EQ(test::ReadBytes(local + "A.000"), zero) << "the clipboard moved first is back";
  EXPECT_EQ(test::ReadBytes(local + "B.005"), test::Bytes("someone else's"));
  EXPECT_EQ(bank->Name(), "A");
  EXPECT_EQ(bank->FileName(), "A");
  EXPECT_EQ(bank->Modified, 0);
}

// A trash that moves files into a folder, and refuses the `failAt`-th file (1-based; 0 never).
struct TFolderTrash {
  std::string folder;
  int failAt = 0;
  std::vector<std::string> asked;
  TMoveToTrash Fn() {
    return [this](const std::string& path, std::string& trashedAs) {
      asked.push_back(path.substr(path.rfind('/') + 1));
      if (static_cast<int>(asked.size()) == failAt) return false;
      trashedAs = folder + asked.back();
      return fs::copy_file(path, trashedAs) && fs::remove(path);
    };
  }
};

TEST(DeleteBank, TrashTakesAllFilesOrNone) {
  test::TTempDir dir;
  fs::create_directory(dir / "trash");
  const std::string bankDir = dir / "bank/";
  auto make = [&] {
    fs::create_directory(bankDir);
    test::WriteBank(bankDir, "W");
    test::WriteTextClip(bankDir + "W.001", "one");
    test::WriteTextClip(bankDir + "W.009", "nine");
    test::WriteBytes(bankDir + "Other.clb", test::Bytes("not ours"));
  };
  std::vector<std::string> clips;
  for (int i = 0; i < MaxClips; ++i) clips.push_back(bankDir + "W" + ClipFileSuffix(i));
  clips.push_back(bankDir + "W.001");  // named twice, moved once
  make();
  const auto all = FilesIn(bankDir);

  // The third file cannot go: the two before come back, nothing is lost.
  TFolderTrash refusing{dir / "trash/", 3, {}};
  EXPECT_EQ(DeleteBankFiles(bankDir + "W.clb", clips, refusing.Fn()),
            TDeleteResult::TrashUnavailable);
  EXPECT_EQ(refusing.asked, (std::vector<std::string>{"W.clb", "W.001", "W.009"}));
  EXPECT_EQ(FilesIn(bankDir), all);
  EXPECT_TRUE(FilesIn(dir / "trash").empty());

  TFolderTrash trash{dir / "trash/", 0, {}};
  EXPECT_EQ(DeleteBankFiles(bankDir + "W.clb", clips, trash.Fn()), TDeleteResult::Deleted);
  EXPECT_EQ(FilesIn(bankDir), std::vector<std::string>{"Other.clb"});
  EXPECT_EQ(FilesIn(dir / "trash"), (std::vector<std::string>{"W.001", "W.009", "W.clb"}));

  // Deleted for good.
  fs::remove_all(bankDir);
  make();
  EXPECT_EQ(DeleteBankFiles(bankDir + "W.clb", clips, nullptr), TDeleteResult::Deleted);
  EXPECT_EQ(FilesIn(bankDir), std::vector<std::string>{"Other.clb"});

  // A bank file that cannot be deleted: nothing is.
  fs::remove_all(bankDir);
  make();
  fs::remove(bankDir + "W.clb");
  fs::create_directory(bankDir + "W.clb");
  test::WriteBytes(bankDir + "W.clb/inside", test::Bytes("x"));
  EXPECT_EQ(DeleteBankFiles(bankDir + "W.clb", clips, nullptr), TDeleteResult::Failed);
  EXPECT_TRUE(fs::exists(bankDir + "W.001"));
  EXPECT_TRUE(fs::exists(bankDir + "W.009"));
}

}  // namespace
}  // namespace kestrix
