#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "store/Banks.h"
#include "store/ClipFile.h"
#include "base/FieldText.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

using test::Bytes;
using test::TBlock;

class LoadBankTest : public ::testing::Test {
 protected:
  LoadBankTest() : banks(home.Path()) { std::filesystem::create_directory(local()); }
  std::string local() const { return home / "LOCAL/"; }
  TBankItem* Load(const std::string& name) {
    return banks.LoadBank(test::MakeEntry(name), local() + name + ".clb");
  }
  static std::string Text(const THandle& h) {
    return std::string(h.Bytes().begin(), h.Bytes().end());
  }

  test::TTempDir home;
  TBanks banks;
};

TEST_F(LoadBankTest, BankWithoutClipboardFilesHasTenEmptyClipboards) {
  test::WriteBank(local(), test::MakeHeader("Work", {"first", "", "third"}));
  ASSERT_EQ(test::ReadBytes(local() + "Work.clb").size(), 3367u);
  TBankItem* bank = Load("Work");
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->Name(), "Work");
  EXPECT_EQ(FieldText(bank->Header.Clips[2].Name), "third");
  EXPECT_EQ(bank->Modified, 0);
  for (int i = 0; i < MaxClips; ++i) {
    const TClipSlot& slot = bank->Slots[i];
    EXPECT_EQ(slot.Size, 0);
    EXPECT_EQ(slot.ClipType, 0);
    EXPECT_EQ(slot.Date, 0);
    const TClipContents c = banks.Contents(*bank, i);
    EXPECT_FALSE(c.TextData || c.PictureData || c.HtmlData || c.RtfData);
  }
}

TEST_F(LoadBankTest, FilesThatAreNotBankFilesAreSkippedSilently) {
  test::WriteBank(local(), "Good");
  auto good = test::ReadBytes(local() + "Good.clb");
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  auto badSignature = good;
  badSignature[0] = 'k';
  auto noTerminator = good;
  noTerminator[12] = 'X';
  auto shortFile = good;
  shortFile.pop_back();
  const Case cases[] = {
      {"bad signature", badSignature},
      {"signature not terminated", noTerminator},
      {"one byte short", shortFile},
      {"empty file", {}},
  };
  for (const auto& c : cases) {
    test::WriteBytes(local() + "Bad.clb", c.bytes);
    EXPECT_EQ(Load("Bad"), nullptr) << c.what;
  }
  EXPECT_EQ(Load("Missing"), nullptr);
  EXPECT_EQ(banks.BankCount(), 0);
}

TEST_F(LoadBankTest, ClipboardFilesLoadByTheirKind) {
  test::WriteBank(local(), "Work");
  const auto text = Bytes(std::string("hello\0", 6));
  const auto rtf = Bytes("{\\rtf1 hi}");
  const auto html = Bytes("Version:0.9 <b>x</b>");
  const auto dib = std::vector<std::uint8_t>(60, 7);
  test::WriteClip(local() + "Work.000", ctRTF, "hello",
                  {{CF_TEXT, "", text}, {0xC0F1, "Rich Text Format", rtf}});
  // The registered format is known by its name, whatever number it had.
  test::WriteClip(local() + "Work.001", ctHTML, "", {{0xC123, "HTML Format", html}});
  // Unicode text is not loaded: its data is skipped and the block after it is still read.
  test::WriteClip(local() + "Work.002", ctText, "t",
                  {{CF_UNICODETEXT, "", Bytes(std::string("h\0i\0\0\0", 6))}, {CF_TEXT, "", text}});
  test::WriteClip(local() + "Work.003", ctGraphics, "10x-2x24", {{CF_DIB, "", dib}});
  // Only formats the manager cannot show: size, date and texts, but no contents at all.
  test::WriteClip(local() + "Work.004", ctData, "", {{CF_TEXT, "", text}});
  // A later block of one kind replaces the earlier one.
  test::WriteClip(local() + "Work.005", ctText, "",
                  {{CF_TEXT, "", Bytes("one")}, {CF_TEXT, "", Bytes("two")}});

  TBankItem* bank = Load("Work");
  ASSERT_NE(bank, nullptr);
  const auto& s = bank->Slots;
  TClipContents c[MaxClips];
  for (int i = 0; i < MaxClips; ++i) c[i] = banks.Contents(*bank, i);
  EXPECT_EQ(s[0].ClipType, ctRTF);
  EXPECT_EQ(Text(c[0].TextData), std::string("hello\0", 6));
  EXPECT_EQ(Text(c[0].RtfData), "{\\rtf1 hi}");
  EXPECT_EQ(FieldText(s[0].Description), "hello");
  EXPECT_EQ(FieldText(s[0].Origin), "Modified in Kestrix manager");
  EXPECT_EQ(s[0].Size, static_cast<std::int32_t>(test::ReadBytes(local() + "Work.000").size()));
  EXPECT_GT(s[0].Date, 40000.0);

  EXPECT_EQ(Text(c[1].HtmlData), "Version:0.9 <b>x</b>");
  EXPECT_EQ(Text(c[2].TextData), std::string("hello\0", 6));
  EXPECT_EQ(c[3].PictureData.Bytes(), dib);

  EXPECT_EQ(s[4].ClipType, ctData);
  EXPECT_GT(s[4].Size, 540);
  EXPECT_GT(s[4].Date, 0);
  EXPECT_FALSE(c[4].TextData);

  EXPECT_EQ(Text(c[5].TextData), "two");
  EXPECT_EQ(s[6].Size, 0);
}

TEST_F(LoadBankTest, ClipboardFileNeedsItsTerminatedSignature) {
  test::WriteBank(local(), "Work");
  auto bytes = test::MakeClipFile(ctText, "x", {{CF_TEXT, "", Bytes("x")}});
  bytes[17] = '!';
  test::WriteBytes(local() + "Work.000", bytes);
  bytes[17] = 0;
  bytes[18] = '!';  // the byte after the terminator is not part of the check
  test::WriteBytes(local() + "Work.001", bytes);
  test::WriteBytes(local() + "Work.002",
                   std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 539));
  TBankItem* bank = Load("Work");
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->Slots[0].Size, 0);
  EXPECT_NE(bank->Slots[1].Size, 0);
  EXPECT_EQ(bank->Slots[2].Size, 0) << "a file shorter than its header is not a clipboard file";
}

TEST_F(LoadBankTest, DamagedClipboardFilesKeepTheBlocksThatFit) {
  test::WriteBank(local(), "Work");
  const auto good = test::MakeClipFile(
      ctRTF, "", {{CF_TEXT, "", Bytes("text")}, {0xC001, "Rich Text Format", Bytes("{\\rtf1}")}});
  // Offsets in `good`: text block at 540 (id 4, size 4, data 4), RTF block at 552.
  auto cutInRtfData = std::vector<std::uint8_t>(good.begin(), good.end() - 2);
  auto cutInRtfName = std::vector<std::uint8_t>(good.begin(), good.begin() + 560);
  auto hugeSize = good;
  hugeSize[544] = 0xFF;
  hugeSize[545] = 0xFF;
  hugeSize[546] = 0xFF;
  hugeSize[547] = 0x7F;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int formatCount;  // -1: as written
    bool text, rtf;
  };
  const Case cases[] = {
      {"intact", good, -1, true, true},
      {"count larger than the blocks present", good, 1000000, true, true},
      {"count negative", good, -5, false, false},
      {"last block's data cut short", cutInRtfData, -1, true, false},
      {"last block's name cut short", cutInRtfName, -1, true, false},
      {"first block declares 2 GiB", hugeSize, -1, false, false},
  };
  for (const auto& c : cases) {
    auto bytes = c.bytes;
    if (c.formatCount != -1) {
      std::int32_t count = c.formatCount;
      std::memcpy(bytes.data() + 536, &count, 4);
    }
    test::WriteBytes(local() + "Work.000", bytes);
    banks.RemoveBank(0);
    TBankItem* bank = Load("Work");
    ASSERT_NE(bank, nullptr) << c.what;
    const TClipSlot& slot = bank->Slots[0];
    EXPECT_EQ(slot.Size, static_cast<std::int32_t>(bytes.size())) << c.what;
    const TClipContents contents = banks.Contents(*bank, 0);
    EXPECT_EQ(bool(contents.TextData), c.text) << c.what;
    EXPECT_EQ(bool(contents.RtfData), c.rtf) << c.what;
    if (c.text) {
      EXPECT_EQ(Text(contents.TextData), "text") << c.what;
    }
    EXPECT_EQ(ListClipFormats(local() + "Work.000").size(), (c.text ? 1u : 0u) + (c.rtf ? 1u : 0u))
        << c.what;
  }
}

TEST_F(LoadBankTest, ClipboardFilesAreNamedFromTheBankNameBesideTheBankFile) {
  test::WriteBank(local(), "Work");
  test::WriteTextClip(local() + "Work.007", "seven");
  TBankItem* bank = Load("Work");
  ASSERT_NE(bank, nullptr);
  EXPECT_NE(bank->Slots[7].Size, 0);
  EXPECT_EQ(banks.ClipFilePath(*bank, 7), local() + "Work.007");
}

TEST_F(LoadBankTest, BankNameThatIsNotAFileNameNeverLeadsOutOfTheDirectory) {
  // A hostile bank file named "Evil" whose header says "../Outside".
  test::WriteBank(home.Path(), "Outside");
  test::WriteTextClip(home / "Outside.000", "outside");
  auto header = test::MakeHeader("../Outside");
  std::vector<std::uint8_t> evil(BankFileSize);
  std::memcpy(evil.data(), BankSignature, BankSignatureSize);
  std::memcpy(evil.data() + BankSignatureSize, &header, sizeof header);
  test::WriteBytes(local() + "Evil.clb", evil);
  test::WriteTextClip(local() + "Evil.001", "inside");

  TBankItem* bank = Load("Evil");
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->Slots[0].Size, 0);
  EXPECT_NE(bank->Slots[1].Size, 0);
  banks.ClearBank(bank);
  EXPECT_TRUE(std::filesystem::exists(home / "Outside.000"));
  bank->Modified = 1;
  const auto before = test::ReadBytes(home / "Outside.clb");
  banks.SaveModified();
  EXPECT_EQ(test::ReadBytes(home / "Outside.clb"), before);
  EXPECT_EQ(test::ReadBytes(local() + "Evil.clb"), evil);
}

}  // namespace
}  // namespace kestrix
