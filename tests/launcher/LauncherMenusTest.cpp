// The launcher's pop-up menus as rows of text, and the clipboard a copy without asking goes to.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "launcher/LauncherMenus.h"
#include "base/FieldText.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

// A bank in memory: clipboards with contents where `descriptions` has an entry (nullptr: empty).
std::unique_ptr<TBankItem> MakeBank(const char* fileName,
                                    std::initializer_list<const char*> descriptions) {
  auto bank = std::make_unique<TBankItem>();
  SetFieldText(bank->Entry.FileName, fileName);
  int i = 0;
  for (const char* description : descriptions) {
    if (description) {
      bank->Slots[i].Size = 600;
      SetFieldText(bank->Slots[i].Description, description);
    }
    ++i;
  }
  return bank;
}

std::vector<std::string> Texts(const std::vector<TMenuRow>& rows) {
  std::vector<std::string> texts;
  for (const TMenuRow& row : rows) texts.push_back(row.Text);
  return texts;
}

TOptionsRecord Options(int descriptionLength, int clipCount) {
  TOptionsRecord options;
  SetDefaultOptions(options);
  options.DescriptionLength = descriptionLength;
  options.LauncherClipCount = clipCount;
  return options;
}

TEST(LauncherMenus, DescriptionsAreCutByCharactersNeverInsideOne) {
  struct TCase {
    const char* Text;
    int Length;
    const char* Expected;
  };
  const TCase cases[] = {
      {"hello world", 5, "hello"},
      {"short", 64, "short"},
      {"h\xC3\xA9llo", 2, "h\xC3\xA9"},  // é is one character of two bytes
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 1, "\xE2\x82\xAC"},
      {"anything", 0, ""},
      {"anything", -7, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(CutDescription(c.Text, c.Length), c.Expected) << c.Text;
}

TEST(LauncherMenus, PasteMenuListsFilledClipboardsUpToTheCount) {
  auto bank = MakeBank("work", {"zero", nullptr, "two & more", "three", "four", "five", nullptr,
                                "seven", "eight", "nine"});
  SetFieldText(bank->Header.Clips[2].Name, "Mail");
  const std::vector<std::string> firstFive = {"&0  clipboard 00  zero", "&2  Mail  two && more",
                                              "&3  clipboard 03  three", "&4  clipboard 04  four",
                                              "&5  clipboard 05  five"};
  EXPECT_EQ(Texts(PasteMenuRows(*bank, Options(64, 5))), firstFive);

  const auto all = PasteMenuRows(*bank, Options(64, 10));
  ASSERT_EQ(all.size(), 8u);  // ten clipboards, two of them empty
  EXPECT_EQ(all.back().Index, 9);
  EXPECT_EQ(all.back().Text, "&9  clipboard 09  nine");
  // A count outside what the settings dialog allows (a fresh file's 20, or a damaged one) lists
  // all.
  EXPECT_EQ(PasteMenuRows(*bank, Options(64, 20)).size(), 8u);
  EXPECT_EQ(PasteMenuRows(*bank, Options(64, -3)).size(), 8u);

  EXPECT_EQ(PasteMenuRows(*bank, Options(3, 5))[0].Text, "&0  clipboard 00  zer");
  EXPECT_EQ(PasteMenuRows(*bank, Options(0, 5))[0].Text, "&0  clipboard 00");
}

TEST(LauncherMenus, CopyMenuShowsEveryClipboardWithLockedOnesDisabled) {
  auto bank = MakeBank("work", {"tab\there", nullptr, "two"});
  bank->Header.Clips[2].Flags = cfLocked;
  bank->Header.Clips[5].Flags = cfLocked;
  const auto rows = CopyMenuRows(*bank, Options(64, 5));
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0].Text, "&0  clipboard 00  tab here");
  EXPECT_EQ(rows[1].Text, "&1  (empty)");
  EXPECT_EQ(rows[2].Text, "&2  clipboard 02  two");
  EXPECT_EQ(rows[9].Text, "&9  (empty)");
  for (const TMenuRow& row : rows)
    EXPECT_EQ(row.Enabled, row.Index != 2 && row.Index != 5) << row.Index;

  // A linked bank without the copying right takes nothing.
  bank->Entry.Kind = bkLinked;
  bank->Header.Access = baPasting;
  for (const TMenuRow& row : CopyMenuRows(*bank, Options(64, 5))) EXPECT_FALSE(row.Enabled);
}

TEST(LauncherMenus, FirstFreeClipboardIsEmptyAndUnlocked) {
  auto bank = MakeBank("work", {"a", nullptr, "c", nullptr});
  EXPECT_EQ(FirstFreeClipboard(*bank), 1);
  bank->Header.Clips[1].Flags = cfLocked;
  EXPECT_EQ(FirstFreeClipboard(*bank), 3);

  auto full = MakeBank("full", {"0", "1", "2", "3", "4", "5", "6", "7", "8", nullptr});
  full->Header.Clips[9].Flags = cfLocked;
  EXPECT_EQ(FirstFreeClipboard(*full), -1);
  full->Header.Clips[9].Flags = 0;
  full->Entry.Kind = bkLinked;
  full->Header.Access = baPasting | baModifying;
  EXPECT_EQ(FirstFreeClipboard(*full), -1);
  full->Header.Access = baCopying;
  EXPECT_EQ(FirstFreeClipboard(*full), 9);
}

TEST(LauncherMenus, CardAndBankMenus) {
  TOptionsRecord options = Options(64, 10);
  SetFieldText(options.CardContents[0], "Ann");
  SetFieldText(options.CardContents[9], "ann@example.org");
  const auto card = CardMenuRows(options);
  ASSERT_EQ(card.size(), 20u);
  EXPECT_EQ(card[0].Text, "Name: Ann");
  EXPECT_EQ(card[9].Text, "E-mail: ann@example.org");
  EXPECT_EQ(card[19].Text, "unnamed: ");
  EXPECT_TRUE(card[0].Enabled);
  EXPECT_FALSE(card[1].Enabled);

  TBanks banks("/nowhere/");
  banks.AppendBank(MakeBank("work", {}));
  banks.AppendBank(MakeBank("R&D", {}));
  const auto rows = BankMenuRows(banks, 1);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].Text, "R&&D");
  EXPECT_FALSE(rows[0].Checked);
  EXPECT_TRUE(rows[1].Checked);
  EXPECT_EQ(CopiedNotice(*banks.BankAt(1), 3), "Copied into clipboard 3 of R&D");
}

}  // namespace
}  // namespace kestrix

namespace kestrix {
namespace {

// Typing in the paste and copy menus keeps the clipboards that Find would find: by name,
// description and contents, never by the markup around the contents.
TEST(LauncherMenusFilterTest, KeepsTheRowsWhoseClipboardsMatch) {
  test::TTempDir home;
  std::filesystem::create_directory(home / "LOCAL");
  const std::string local = home / "LOCAL/";
  test::WriteBank(local, test::MakeHeader("Work", {"", "", "Grocery list"}));
  test::WriteTextClip(local + "Work.000", "Äpfel und Birnen");
  test::WriteClip(
      local + "Work.001", ctHTML, "",
      {{FirstRegisteredFormat, "HTML Format", test::Bytes("<p class=apfel>pears</p>")}});
  test::WriteTextClip(local + "Work.002", "milk");
  TBanks banks(home.Path());
  const TBankListEntry entry = test::MakeEntry("Work");
  banks.LoadBanks(&entry, 1);
  TOptionsRecord options = Options(20, 0);
  const std::vector<TMenuRow> paste = PasteMenuRows(*banks.BankAt(0), options);
  ASSERT_EQ(paste.size(), 3u);

  const auto numbers = [&](const std::vector<TMenuRow>& rows, std::string_view filter) {
    std::vector<int> kept;
    for (const TMenuRow& row : FilterClipRows(rows, banks, 0, filter)) kept.push_back(row.Index);
    return kept;
  };
  EXPECT_EQ(numbers(paste, "äPFEL"), (std::vector<int>{0}));  // not 1, whose "apfel" is markup
  EXPECT_EQ(numbers(paste, "PEARS"), (std::vector<int>{1}));
  EXPECT_EQ(numbers(paste, "grocery"), (std::vector<int>{2}));
  EXPECT_EQ(numbers(paste, ""), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(numbers(paste, "absent").empty());
  // The copy menu lists all ten; an empty clipboard without a name matches nothing typed.
  EXPECT_EQ(numbers(CopyMenuRows(*banks.BankAt(0), options), "i"), (std::vector<int>{0, 2}));
}

}  // namespace
}  // namespace kestrix
