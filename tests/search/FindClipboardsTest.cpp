// Finding a text across the store: what is searched in each kind of clipboard, in which order
// matches come, and that a damaged file or an empty store neither stops nor breaks a search.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "base/FileIo.h"
#include "search/FindClipboards.h"
#include "store/Banks.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

using test::Bytes;

std::vector<std::uint8_t> WithZero(const std::string& text) {
  std::vector<std::uint8_t> bytes = Bytes(text);
  bytes.push_back(0);
  return bytes;
}

std::vector<std::uint8_t> Utf16(const std::u16string& text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

test::TBlock Html(const std::string& html) {
  return {FirstRegisteredFormat, "HTML Format", WithZero("Version:0.9\r\n" + html)};
}
test::TBlock Rtf(const std::string& rtf) {
  return {FirstRegisteredFormat + 1, "Rich Text Format", WithZero(rtf)};
}

class FindClipboardsTest : public ::testing::Test {
 protected:
  FindClipboardsTest() { std::filesystem::create_directory(local()); }
  std::string local() const { return home / "LOCAL/"; }
  std::string ClipPath(const std::string& bank, int number) const {
    return local() + bank + ".00" + std::to_string(number);
  }
  void AddBank(const std::string& name, const std::vector<std::string>& clipNames = {}) {
    test::WriteBank(local(), test::MakeHeader(name, clipNames));
    entries.push_back(test::MakeEntry(name));
  }
  TBanks& Load() {
    banks.LoadBanks(entries.data(), static_cast<int>(entries.size()));
    return banks;
  }
  std::vector<TFindMatch> Find(const std::string& text, TFindSummary* summary = nullptr) {
    std::vector<TFindMatch> matches;
    const std::atomic<bool> cancel{false};
    const TFindSummary done = FindClipboards(TFindQuery(text), FindTargets(banks), cancel,
                                             [&](const TFindMatch& m) { matches.push_back(m); });
    if (summary) *summary = done;
    return matches;
  }

  test::TTempDir home;
  std::vector<TBankListEntry> entries;
  TBanks banks{home.Path()};
};

// One clipboard per case, alone in its store: is the word found, where, and with what snippet?
TEST_F(FindClipboardsTest, SearchesWhatTheUserSawNotTheMarkup) {
  const struct {
    const char* Label;
    std::string OwnName;
    std::uint8_t Type;
    std::string Description;
    std::vector<test::TBlock> Blocks;
    const char* Query;
    bool Found;
    TMatchPlace Place;
    std::string Snippet;
  } cases[] = {
      {"text",
       "",
       ctText,
       "",
       {{CF_TEXT, "", WithZero("some plain words")}},
       "PLAIN",
       true,
       TMatchPlace::Text,
       "some plain words"},
      {"Windows-1252 text",
       "",
       ctText,
       "",
       {{CF_TEXT, "", WithZero("caf\xE9 au lait")}},
       "CAFÉ",
       true,
       TMatchPlace::Text,
       "café au lait"},
      {"text after its zero is not shown",
       "",
       ctText,
       "",
       {{CF_TEXT, "", Bytes(std::string("shown\0hidden", 12))}},
       "hidden",
       false,
       TMatchPlace::Text,
       ""},
      {"Unicode text only",
       "",
       ctText,
       "",
       {{CF_UNICODETEXT, "", Utf16(u"grüne Wiese")}},
       "GRÜNE",
       true,
       TMatchPlace::Text,
       "grüne Wiese"},
      {"HTML text",
       "",
       ctHTML,
       "",
       {Html("<p>an <b>apple</b> a day</p>")},
       "apple a",
       true,
       TMatchPlace::Html,
       "an apple a day"},
      {"HTML: word only in a tag or attribute",
       "",
       ctHTML,
       "",
       {Html("<div class=\"banana\"><banana>fruit</banana><!-- banana --></div>")},
       "banana",
       false,
       TMatchPlace::Html,
       ""},
      {"RTF body",
       "",
       ctRTF,
       "",
       {Rtf("{\\rtf1{\\fonttbl{\\f0 Helvetica;}}\\f0 written in Helvetica\\par}")},
       "helvetica",
       true,
       TMatchPlace::Rtf,
       "written in Helvetica"},
      {"RTF: word only in the font table",
       "",
       ctRTF,
       "",
       {Rtf("{\\rtf1{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red1\\green2\\blue3;}\\f0 body}")},
       "helvetica",
       false,
       TMatchPlace::Rtf,
       ""},
      {"own name",
       "Invoice 2024",
       ctText,
       "",
       {{CF_TEXT, "", WithZero("x")}},
       "invoice",
       true,
       TMatchPlace::Name,
       "Invoice 2024"},
      {"a default name is not the user's",
       "",
       ctText,
       "",
       {{CF_TEXT, "", WithZero("x")}},
       "clipboard",
       false,
       TMatchPlace::Name,
       ""},
      {"description",
       "",
       ctText,
       "from the terminal",
       {{CF_TEXT, "", WithZero("x")}},
       "TERMINAL",
       true,
       TMatchPlace::Description,
       "from the terminal"},
      {"case folding: STRASSE finds Straße",
       "",
       ctText,
       "",
       {{CF_TEXT, "", WithZero("Hauptstraße 5")}},
       "HAUPTSTRASSE",
       true,
       TMatchPlace::Text,
       "Hauptstraße 5"},
      {"case folding: Ä finds ä",
       "",
       ctText,
       "",
       {{CF_TEXT, "", WithZero("mäßig")}},
       "MÄSSIG",
       true,
       TMatchPlace::Text,
       "mäßig"},
      {"pictures are not searched",
       "",
       ctGraphics,
       "",
       {{CF_DIB, "", WithZero("BM picture bytes")}},
       "picture",
       false,
       TMatchPlace::Text,
       ""},
      {"other data is not searched",
       "",
       ctData,
       "",
       {{FirstRegisteredFormat + 2, "text/x-private", WithZero("private words")}},
       "private",
       false,
       TMatchPlace::Text,
       ""},
      {"the snippet is about 60 characters around the match",
       "",
       ctText,
       "",
       {{CF_TEXT, "", WithZero(std::string(100, 'a') + "\n\n\tneedle\t" + std::string(100, 'b'))}},
       "needle",
       true,
       TMatchPlace::Text,
       std::string(17, 'a') + " needle " + std::string(33, 'b')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    const test::TTempDir store;
    std::filesystem::create_directory(store / "LOCAL");
    test::WriteBank(store / "LOCAL/", test::MakeHeader("Work", {c.OwnName}));
    test::WriteClip(store / "LOCAL/Work.000", c.Type, c.Description, c.Blocks);
    TBanks workBanks(store.Path());
    const TBankListEntry entry = test::MakeEntry("Work");
    workBanks.LoadBanks(&entry, 1);
    std::vector<TFindMatch> matches;
    const TFindSummary summary =
        FindClipboards(TFindQuery(c.Query), FindTargets(workBanks), std::atomic<bool>{false},
                       [&](const TFindMatch& m) { matches.push_back(m); });
    EXPECT_EQ(summary.Unreadable, 0u);
    ASSERT_EQ(matches.size(), c.Found ? 1u : 0u);
    if (!c.Found) continue;
    EXPECT_EQ(matches[0].Place, c.Place);
    EXPECT_EQ(matches[0].Snippet, c.Snippet);
    EXPECT_EQ(matches[0].BankName, "Work");
    EXPECT_EQ(matches[0].Number, 0);
  }
}

TEST_F(FindClipboardsTest, MatchesComeInBankListAndClipboardOrder) {
  AddBank("Zeta", {"", "", "", "", "", "", "", "", "", "apple pie"});
  AddBank("Alpha");
  test::WriteTextClip(ClipPath("Zeta", 3), "an Apple");
  test::WriteTextClip(ClipPath("Zeta", 4), "a pear");
  test::WriteClip(ClipPath("Alpha", 0), ctHTML, "", {Html("<i>APPLE</i>")});
  Load();
  const std::vector<TFindMatch> matches = Find("apple");
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[0].BankName + " " + std::to_string(matches[0].Number), "Zeta 3");
  EXPECT_EQ(matches[0].Type, "text");
  EXPECT_EQ(matches[1].BankName + " " + std::to_string(matches[1].Number), "Zeta 9");
  EXPECT_EQ(matches[1].Type, "empty");  // a named clipboard without contents
  EXPECT_EQ(matches[1].Name, "apple pie");
  EXPECT_EQ(matches[2].BankName + " " + std::to_string(matches[2].Number), "Alpha 0");
  EXPECT_EQ(matches[2].Type, "HTML");
  EXPECT_EQ(matches[2].BankIndex, 1);
}

// A damaged file is skipped and counted; the clipboards after it are still searched, and what
// could be read of a file cut short still is.
TEST_F(FindClipboardsTest, DamagedFilesAreCountedAndTheSearchGoesOn) {
  AddBank("Work");
  test::WriteBytes(ClipPath("Work", 0), Bytes("not a clipboard file at all, word"));
  std::vector<std::uint8_t> cut = test::MakeClipFile(
      ctText, "", {{CF_TEXT, "", WithZero("word before")}, {CF_DIB, "", WithZero("picture")}});
  cut.erase(cut.end() - 3, cut.end());  // the second block does not fit any more
  test::WriteBytes(ClipPath("Work", 1), cut);
  std::vector<std::uint8_t> header = test::MakeClipFile(ctText, "", {});
  header.resize(100);  // too short for the header
  test::WriteBytes(ClipPath("Work", 2), header);
  test::WriteTextClip(ClipPath("Work", 5), "the word after");
  Load();
  const std::vector<std::uint8_t> before = test::ReadBytes(ClipPath("Work", 1));

  TFindSummary summary;
  const std::vector<TFindMatch> matches = Find("word", &summary);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].Number, 1);
  EXPECT_EQ(matches[1].Number, 5);
  EXPECT_EQ(summary.Unreadable, 3u);
  EXPECT_EQ(summary.Searched, 10u);
  EXPECT_EQ(UnreadableText(summary.Unreadable), "3 clipboards could not be read");
  EXPECT_EQ(UnreadableText(1), "1 clipboard could not be read");
  EXPECT_EQ(test::ReadBytes(ClipPath("Work", 1)), before);  // nothing written
}

TEST_F(FindClipboardsTest, AnEmptyStoreOrAnEmptyTextFindsNothing) {
  TFindSummary summary;
  EXPECT_TRUE(Find("anything", &summary).empty());
  EXPECT_EQ(summary.Searched, 0u);

  AddBank("Work", {"named"});
  test::WriteTextClip(ClipPath("Work", 0), "text");
  Load();
  EXPECT_TRUE(Find("").empty());
  EXPECT_TRUE(Find("  \t").empty());
  EXPECT_EQ(Find(" named ").size(), 1u);  // blanks around the text are left out
}

// Files changed by other programs since the bank was loaded are searched as they are now.
TEST_F(FindClipboardsTest, ReadsFilesAsTheyAreNow) {
  AddBank("Work");
  test::WriteTextClip(ClipPath("Work", 0), "old words");
  Load();
  test::WriteTextClip(ClipPath("Work", 0), "new words");
  test::WriteTextClip(ClipPath("Work", 1), "newer still");
  const std::vector<TFindMatch> matches = Find("new");
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[1].Number, 1);
  EXPECT_EQ(matches[1].Type, "text");
  EXPECT_TRUE(Find("old").empty());
}

TEST_F(FindClipboardsTest, ACancelledSearchStopsBeforeTheNextClipboard) {
  AddBank("Work");
  for (int i = 0; i < 10; ++i) test::WriteTextClip(ClipPath("Work", i), "word");
  Load();
  std::atomic<bool> cancel{false};
  std::vector<int> found;
  const TFindSummary summary =
      FindClipboards(TFindQuery("word"), FindTargets(banks), cancel, [&](const TFindMatch& m) {
        found.push_back(m.Number);
        if (m.Number == 2) cancel = true;
      });
  EXPECT_TRUE(summary.Cancelled);
  EXPECT_EQ(found, (std::vector<int>{0, 1, 2}));
}

// A search holds one clipboard's contents at a time: after a large one, it does not keep its
// working memory, and it reads each file once.
TEST_F(FindClipboardsTest, ReadsEachFileOnceWithoutTheCache) {
  AddBank("Work");
  std::string big(8 << 20, 'x');
  test::WriteClip(ClipPath("Work", 0), ctText, "", {{CF_TEXT, "", WithZero(big)}});
  test::WriteTextClip(ClipPath("Work", 1), "small");
  Load();
  const std::uint64_t before = FileBytesRead();
  EXPECT_TRUE(Find("absent").empty());
  const std::uint64_t read = FileBytesRead() - before;
  EXPECT_GE(read, big.size());
  EXPECT_LT(read, big.size() + 64 * 1024);
  EXPECT_EQ(banks.CachedBytes(), 0u);
}

}  // namespace
}  // namespace kestrix
