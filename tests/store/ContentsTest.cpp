// Contents on demand: loading reads the bank files and the clipboard headers only; the contents
// blocks come from the files on first use, through the cache and its budget.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>

#include "base/FieldText.h"
#include "base/FileIo.h"
#include "store/Banks.h"
#include "store/ClipEdit.h"
#include "store/ContentsCache.h"
#include "store/Rearrange.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

using test::Bytes;

constexpr std::size_t MB = 1 << 20;

// A text block of `size` bytes: `mark` repeated, and its zero.
std::vector<std::uint8_t> TextOf(char mark, std::size_t size) {
  std::vector<std::uint8_t> text(size, static_cast<std::uint8_t>(mark));
  text.back() = 0;
  return text;
}

std::string Text(const THandle& block) {
  return std::string(block.Bytes().begin(), block.Bytes().end());
}

// Bytes read through the file layer while `step` runs.
std::uint64_t BytesReadBy(const std::function<void()>& step) {
  const std::uint64_t before = FileBytesRead();
  step();
  return FileBytesRead() - before;
}

class ContentsTest : public ::testing::Test {
 protected:
  ContentsTest() : banks(home.Path()) { std::filesystem::create_directory(local()); }
  std::string local() const { return home / "LOCAL/"; }
  std::string ClipPath(int number) const { return local() + "Work.00" + std::to_string(number); }
  TBankItem* Load(TBanks& into) {
    return into.LoadBank(test::MakeEntry("Work"), local() + "Work.clb");
  }
  // Clipboards 0 ... count-1 of bank Work, each a text of `size` bytes marked 'a', 'b', ...
  TBankItem* LoadTexts(int count, std::size_t size) {
    test::WriteBank(local(), "Work");
    for (int i = 0; i < count; ++i)
      test::WriteClip(ClipPath(i), ctText, std::string(1, char('a' + i)),
                      {{CF_TEXT, "", TextOf(char('a' + i), size)}});
    return Load(banks);
  }
  // Reads clipboard `number` and says how many bytes that took.
  std::uint64_t Use(TBankItem& bank, int number) {
    return BytesReadBy([&] { banks.Contents(bank, number); });
  }

  test::TTempDir home;
  TBanks banks;
};

TEST_F(ContentsTest, LoadingReadsHeadersOnlyAndContentsComeOnFirstUse) {
  test::WriteBank(local(), "Work");
  test::WriteClip(ClipPath(0), ctText, "big", {{CF_TEXT, "", TextOf('x', MB)}});
  test::WriteClip(ClipPath(1), ctRTF, "rtf",
                  {{CF_TEXT, "", Bytes("plain")}, {0xC0F1, RtfFormatName, Bytes("{\\rtf1 x}")}});
  test::WriteClip(ClipPath(2), ctData, "data", {{CF_TEXT, "", TextOf('d', 1000)}});
  TBankItem* bank = nullptr;
  EXPECT_EQ(BytesReadBy([&] { bank = Load(banks); }), BankFileSize + 3 * ClipFileHeaderSize);
  ASSERT_NE(bank, nullptr);
  // What the tree and the grid show is there without the contents.
  EXPECT_EQ(bank->Slots[0].Size, static_cast<std::int32_t>(ClipFileHeaderSize + 8 + MB));
  EXPECT_EQ(FieldText(bank->Slots[1].Description), "rtf");
  EXPECT_EQ(bank->Slots[2].ClipType, ctData);
  EXPECT_GT(bank->Slots[0].Date, 40000.0);

  TClipContents first;
  EXPECT_EQ(BytesReadBy([&] { first = banks.Contents(*bank, 0); }), 8 + MB);
  EXPECT_EQ(first.TextData.Bytes(), TextOf('x', MB));
  TClipContents again;
  EXPECT_EQ(BytesReadBy([&] { again = banks.Contents(*bank, 0); }), 0u);
  EXPECT_TRUE(again.TextData == first.TextData);  // the same block, not a copy

  const TClipContents rtf = banks.Contents(*bank, 1);
  EXPECT_EQ(Text(rtf.TextData), "plain");
  EXPECT_EQ(Text(rtf.RtfData), "{\\rtf1 x}");
  EXPECT_FALSE(rtf.PictureData || rtf.HtmlData);
  // Other data and empty clipboards have nothing to show: their files are not read.
  for (int number : {2, 3}) {
    TClipContents none;
    EXPECT_EQ(BytesReadBy([&] { none = banks.Contents(*bank, number); }), 0u) << number;
    EXPECT_FALSE(none.TextData || none.PictureData || none.HtmlData || none.RtfData) << number;
  }
}

TEST_F(ContentsTest, TheBudgetDropsTheLeastRecentlyUsedAndNeverTheOneInUse) {
  TBankItem* bank = LoadTexts(4, MB);
  banks.SetCacheBudget(2 * MB + MB / 2);  // room for two
  EXPECT_GT(Use(*bank, 0), MB);
  EXPECT_GT(Use(*bank, 1), MB);
  EXPECT_GT(Use(*bank, 2), MB);  // 0 goes
  EXPECT_EQ(Use(*bank, 1), 0u);  // 1 is now the most recent, 2 the least
  EXPECT_GT(Use(*bank, 3), MB);  // 2 goes, not 1
  EXPECT_EQ(Use(*bank, 1), 0u);
  EXPECT_GT(Use(*bank, 2), MB);
  EXPECT_GT(Use(*bank, 0), MB);
  EXPECT_LE(banks.CachedBytes(), 2 * MB + MB / 2);

  // A budget too small for anything still keeps the clipboard in use, and a block handed out
  // stays whole after its entry is gone.
  banks.SetCacheBudget(0);
  const THandle held = banks.Contents(*bank, 0).TextData;
  EXPECT_EQ(Use(*bank, 0), 0u);
  EXPECT_GT(Use(*bank, 1), MB);
  EXPECT_GT(Use(*bank, 0), MB);
  EXPECT_EQ(held.Bytes(), TextOf('a', MB));
}

// The viewer's reading keeps of a text its first part: cut on a character boundary and never
// between a CR and its LF, the block's size in the file noted; the other blocks stay whole within
// the budget; a caller that needs whole blocks never gets the cut ones.
TEST_F(ContentsTest, AReadingWithinATextLimitKeepsTheTextsFirstPartOnACharacterBoundary) {
  struct TCase {
    std::string Text;
    std::string Kept;
  } const cases[] = {
      {"abcdefgh", "abcdef"},
      {"abcd", "abcd"},                    // whole, with its zero
      {"abcdef", "abcdef"},                // over only by its zero: whole too
      {"abcd\xc3\xa9gh", "abcd\xc3\xa9"},  // é ends at the limit
      {"abcde\xc3\xa9h", "abcde"},         // é would straddle it
      {"abcd\xe2\x82\xac", "abcd"},        // so would €
      {"abcde\r\ngh", "abcde"},            // the CR goes with its LF
      {"abcd\r\ngh", "abcd\r\n"},
      {"abcde\rgh", "abcde\r"},         // a lone CR stays
      {"abcde\xe9\xe9h", "abcde\xe9"},  // not UTF-8: single bytes
  };
  const std::string html = "<b>" + std::string(100, 'h') + "</b>";
  test::WriteBank(local(), "Work");
  for (std::size_t i = 0; i < std::size(cases); ++i)
    test::WriteClip(
        ClipPath(static_cast<int>(i)), ctText, "t",
        {{CF_TEXT, "", Bytes(cases[i].Text + '\0')}, {0xC001, HtmlFormatName, Bytes(html + '\0')}});
  TBankItem* bank = Load(banks);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Text);
    const int number = static_cast<int>(i);
    TContentsLimit limit;
    limit.Bytes = 1000;
    limit.TextBytes = 6;
    const TClipContents cut = banks.Contents(*bank, number, limit);
    const std::size_t whole = cases[i].Text.size() + 1;
    const bool isCut = whole > 7;
    const std::string kept = Text(cut.TextData);
    EXPECT_EQ(kept.substr(0, kept.find('\0')), cases[i].Kept);
    EXPECT_EQ(cut.Cut.Text, isCut ? whole : 0u);
    EXPECT_EQ(Text(cut.HtmlData), html + '\0') << "kept whole";
    EXPECT_EQ(cut.Cut.Html, 0u);
    EXPECT_EQ(Text(banks.Contents(*bank, number).TextData), cases[i].Text + '\0')
        << "whole where whole blocks are asked for";
  }
}

TEST_F(ContentsTest, ACacheBudgetIsNamedInMegabytes) {
  struct TCase {
    const char* Value;
    std::size_t Budget;
  } const cases[] = {
      {nullptr, 64 * MB}, {"", 64 * MB},   {"16", 16 * MB}, {"0", 0},
      {"12x", 64 * MB},   {"-5", 64 * MB}, {" 8", 64 * MB}, {"99999999999999999999999", SIZE_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseCacheBudget(c.Value), c.Budget) << (c.Value ? c.Value : "none");
}

// A clipboard file changed since its header was read is read again on use: a clipboard file
// gives what loading the bank now would give; anything else gives nothing to show, reads nothing
// past its end, and leaves the clipboard as loaded until the bank is read again.
TEST_F(ContentsTest, AFileChangedOnDiskIsReadAgain) {
  const auto good = test::MakeClipFile(ctText, "old", {{CF_TEXT, "", Bytes("old text")}});
  auto longer = good;
  longer.insert(longer.end(), 100, 0);
  const auto newer =
      test::MakeClipFile(ctRTF, "new", {{0xC0F1, RtfFormatName, Bytes("{\\rtf1 new}")}});
  // Claims a block far longer than the file.
  auto overlong = good;
  overlong[540 + 4] = 0xFF, overlong[540 + 5] = 0xFF, overlong[540 + 6] = 0xFF;
  struct TCase {
    const char* What;
    bool StillAClipboard;
    std::function<void(const std::string& path)> Change;
  } const cases[] = {
      {"replaced by another file", true,
       [&](const std::string& path) {
         test::WriteBytes(path + ".new", newer);
         std::filesystem::rename(path + ".new", path);
       }},
      {"rewritten in place, same size", true,
       [&](const std::string& path) {
         auto same = good;
         std::memcpy(&same[540 + 8], "new", 3);
         test::WriteBytes(path, same);
         const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
      {"grown", true, [&](const std::string& path) { test::WriteBytes(path, longer); }},
      {"cut inside its block", true,
       [&](const std::string& path) { std::filesystem::resize_file(path, 540 + 10); }},
      {"a block longer than the file", true,
       [&](const std::string& path) { test::WriteBytes(path, overlong); }},
      {"cut inside its header", false,
       [&](const std::string& path) { std::filesystem::resize_file(path, 300); }},
      {"removed", false, [&](const std::string& path) { std::filesystem::remove(path); }},
      {"replaced by a named pipe", false,
       [&](const std::string& path) {
         std::filesystem::remove(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       }},
      {"replaced by a folder", false,
       [&](const std::string& path) {
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TBanks loaded(home.Path());
    test::WriteBank(local(), "Work");
    std::filesystem::remove_all(ClipPath(0));
    test::WriteBytes(ClipPath(0), good);
    TBankItem* bank = Load(loaded);
    ASSERT_EQ(Text(loaded.Contents(*bank, 0).TextData), "old text");
    const TClipSlot before = bank->Slots[0];
    c.Change(ClipPath(0));
    const TClipContents now = loaded.Contents(*bank, 0);
    const TClipSlot& slot = bank->Slots[0];

    if (!c.StillAClipboard) {
      EXPECT_FALSE(now.TextData || now.PictureData || now.HtmlData || now.RtfData);
      EXPECT_EQ(slot.Size, before.Size);
      EXPECT_EQ(FieldText(slot.Description), "old");
      continue;
    }
    TBanks fresh(home.Path());
    TBankItem* expected = Load(fresh);
    const TClipContents expectedContents = fresh.Contents(*expected, 0);
    EXPECT_EQ(slot.Size, expected->Slots[0].Size);
    EXPECT_EQ(slot.ClipType, expected->Slots[0].ClipType);
    EXPECT_EQ(FieldText(slot.Description), FieldText(expected->Slots[0].Description));
    EXPECT_EQ(Text(now.TextData), Text(expectedContents.TextData));
    EXPECT_EQ(Text(now.RtfData), Text(expectedContents.RtfData));
  }
  std::filesystem::remove_all(ClipPath(0));
}

// Commands that work on clipboard files find them whether or not their contents were ever read.
TEST_F(ContentsTest, CommandsWorkTheSameWithAColdCache) {
  for (const bool warm : {false, true}) {
    SCOPED_TRACE(warm ? "warm" : "cold");
    TBanks fresh(home.Path());
    test::WriteBank(local(), "Work");
    for (int i = 0; i < MaxClips; ++i) std::filesystem::remove(ClipPath(i));
    // Sizes 300, 100, 200: the largest first gives a, c, b.
    const std::size_t sizes[] = {300, 100, 200};
    for (int i = 0; i < 3; ++i)
      test::WriteClip(ClipPath(i), ctText, std::string(1, char('a' + i)),
                      {{CF_TEXT, "", TextOf(char('a' + i), sizes[i])}});
    TBankItem* bank = Load(fresh);
    if (warm)
      for (int i = 0; i < 3; ++i) fresh.Contents(*bank, i);

    RearrangeClips(fresh, *bank, SizeKey, true);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(fresh.Contents(*bank, i).TextData.Bytes(), TextOf("acb"[i], sizes["acb"[i] - 'a']))
          << i;

    EXPECT_EQ(EditFileContents(bank->Slots[1].ClipType, fresh.Contents(*bank, 1)),
              std::vector<std::uint8_t>(199, 'c'));

    fresh.ClearClip(bank, 0);
    EXPECT_FALSE(fresh.Contents(*bank, 0).TextData);
    EXPECT_FALSE(std::filesystem::exists(ClipPath(0)));

    ASSERT_TRUE(fresh.RenameBank(bank, "Renamed").Renamed);
    EXPECT_EQ(fresh.Contents(*bank, 2).TextData.Bytes(), TextOf('b', 100));
    fresh.ClearBank(bank);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(fresh.Contents(*bank, i).TextData) << i;
    std::filesystem::remove(local() + "Renamed.clb");
  }
}

}  // namespace
}  // namespace kestrix
