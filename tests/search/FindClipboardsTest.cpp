// Finding a text across the store: what is searched in each kind of clipboard, in which order
// matches come, and that a damaged file or an empty store neither stops nor breaks a search.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/FileIo.h"
#include "search/FindClipboards.h"
#include "store/BankFormat.h"
#include "store/Banks.h"
#include "store/ClipFile.h"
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

// A block is read in pieces: whatever their size, a match that straddles two of them is found, in
// each kind of block, and its snippet is the one the whole text gives.
TEST_F(FindClipboardsTest, FindsMatchesAcrossPieceBoundaries) {
  const struct {
    const char* Label;
    std::uint8_t Type;
    test::TBlock Block;
    const char* Query;
    TMatchPlace Place;
    std::string Snippet;
  } cases[] = {
      {"ASCII text",
       ctText,
       {CF_TEXT, "", WithZero("lorem ipsum dolor NEEDLE sit amet")},
       "needle",
       TMatchPlace::Text,
       "lorem ipsum dolor NEEDLE sit amet"},
      {"folding that changes the length",
       ctText,
       {CF_TEXT, "", WithZero("vor der Hauptstraße 5 links")},
       "HAUPTSTRASSE",
       TMatchPlace::Text,
       "vor der Hauptstraße 5 links"},
      {"a match that begins inside a character's folding",
       ctText,
       {CF_TEXT, "", WithZero("Maß und Ziel")},
       "SS UND",
       TMatchPlace::Text,
       "Maß und Ziel"},
      {"characters of two, three and four bytes",
       ctText,
       {CF_TEXT, "", WithZero("Übung € 😀 naïve ΣΊΣΥΦΟΣ café")},
       "σίσυφοσ CAFÉ",
       TMatchPlace::Text,
       "Übung € 😀 naïve ΣΊΣΥΦΟΣ café"},
      {"Windows-1252 text, read again at its first byte that is not UTF-8",
       ctText,
       {CF_TEXT, "", WithZero("ein caf\xE9 au lait, tr\xE8s bien")},
       "TRÈS BIEN",
       TMatchPlace::Text,
       "ein café au lait, très bien"},
      {"UTF-8 text with a stray byte after the match is Windows-1252",
       ctText,
       {CF_TEXT, "", WithZero("na\xC3\xAFve " + std::string(90, '.') + "\xFF")},
       "naÃ¯ve",
       TMatchPlace::Text,
       "naÃ¯ve " + std::string(53, '.')},
      {"Unicode text with a surrogate pair",
       ctText,
       {CF_UNICODETEXT, "", Utf16(u"emoji \U0001F600 then grüne Wiese")},
       "\U0001F600 THEN GRÜNE",
       TMatchPlace::Text,
       "emoji \U0001F600 then grüne Wiese"},
      {"HTML: tags, comments and references between the words", ctHTML,
       Html("<p>an <b>ap</b>ple <!-- a -- comment -->&amp; a d&#97;y &eacute;t&eacute;</p>"),
       "apple & a day été", TMatchPlace::Html, "an apple & a day été"},
      {"HTML: a script's text is skipped however it is cut", ctHTML,
       Html("<script>var word = 1;</ script></script><p>the word</p>"), "word", TMatchPlace::Html,
       "the word"},
      {"HTML: a description that is not UTF-8 does not make the page Windows-1252",
       ctHTML,
       {FirstRegisteredFormat, "HTML Format", WithZero("Version:\xFF\r\n<p>na\xC3\xAFve</p>")},
       "NAÏVE",
       TMatchPlace::Html,
       "naïve"},
      {"HTML in Windows-1252", ctHTML, Html("<p>caf\xE9 cr\xE8me</p>"), "CAFÉ CRÈME",
       TMatchPlace::Html, "café crème"},
      {"RTF: escapes, Unicode and control words", ctRTF,
       Rtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 die Stra\\'dfe und \\u8364? Euro\\par}"),
       "STRASSE UND € EURO", TMatchPlace::Rtf, "die Straße und € Euro"},
      {"RTF: a picture and binary data are stepped over", ctRTF,
       Rtf("{\\rtf1 one {\\pict\\pngblip 0a0b0c0d}two {\\*\\x \\bin4 a}bc}three}"), "one two three",
       TMatchPlace::Rtf, "one two three"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    const test::TTempDir store;
    std::filesystem::create_directory(store / "LOCAL");
    test::WriteBank(store / "LOCAL/", test::MakeHeader("Work"));
    test::WriteClip(store / "LOCAL/Work.000", c.Type, "", {c.Block});
    TBanks workBanks(store.Path());
    const TBankListEntry entry = test::MakeEntry("Work");
    workBanks.LoadBanks(&entry, 1);
    const TFindTarget target = FindTargets(workBanks)[0];
    const TFindQuery query(c.Query);
    for (std::size_t piece : {2, 3, 4, 5, 6, 7, 8, 11, 16, 64, 1 << 20}) {
      SCOPED_TRACE(piece);
      TFindScratch scratch;
      scratch.PieceSize = piece;
      const TClipFindResult result = FindInClipboard(query, target, scratch);
      EXPECT_FALSE(result.Unreadable);
      ASSERT_TRUE(result.Matched);
      EXPECT_EQ(result.Match.Place, c.Place);
      EXPECT_EQ(result.Match.Snippet, c.Snippet);
    }
  }
}

// A clipboard is read up to its first match and the snippet after it, not to its end.
TEST_F(FindClipboardsTest, StopsReadingAClipboardAtItsFirstMatch) {
  AddBank("Work");
  const std::string after(200, 'z');
  std::string big = "start of the text, a word here, " + after;
  big.resize(8 << 20, 'x');
  test::WriteClip(ClipPath("Work", 0), ctText, "", {{CF_TEXT, "", WithZero(big)}});
  Load();
  const std::uint64_t before = FileBytesRead();
  const std::vector<TFindMatch> matches = Find("WORD");
  const std::uint64_t read = FileBytesRead() - before;
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].Snippet, "tart of the text, a word here, " + std::string(29, 'z'));
  EXPECT_LT(read, std::uint64_t{1} << 20);
}

// A block that claims more than its file holds, or a file larger than any clipboard file, is
// damaged: counted, and not read to the size it claims.
TEST_F(FindClipboardsTest, ABlockLongerThanItsFileIsDamaged) {
  AddBank("Work");
  std::vector<std::uint8_t> lying =
      test::MakeClipFile(ctText, "", {{CF_TEXT, "", WithZero("word")}});
  const std::size_t sizeField = sizeof(TClipFileHeader) + 4;
  for (int i = 0; i < 4; ++i) lying[sizeField + i] = i == 0 ? 0xF0 : 0xFF;  // 0xFFFFFFF0
  test::WriteBytes(ClipPath("Work", 0), lying);
  test::WriteClip(ClipPath("Work", 1), ctText, "", {{CF_TEXT, "", WithZero("word")}});
  std::filesystem::resize_file(ClipPath("Work", 1), MaxClipFileSize + 1);  // sparse
  test::WriteTextClip(ClipPath("Work", 2), "a word");
  Load();
  TFindSummary summary;
  const std::uint64_t before = FileBytesRead();
  const std::vector<TFindMatch> matches = Find("word", &summary);
  EXPECT_LT(FileBytesRead() - before, std::uint64_t{1} << 20);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].Number, 2);
  EXPECT_EQ(summary.Unreadable, 2u);
}

// Two workers read the clipboards; matches and progress still come in bank and clipboard order,
// also when a large clipboard early on takes one worker for long.
TEST_F(FindClipboardsTest, TwoWorkersKeepTheOrder) {
  std::vector<std::string> expected;
  for (const std::string bank : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}) {
    AddBank(bank);
    for (int number = 0; number < 10; ++number) {
      std::string text = "apple " + bank + std::to_string(number);
      if (number % 3 == 0) text = std::string((number + 1) << 16, 'x') + text;  // slower to read
      if ((number + bank[0]) % 4 != 0) {
        test::WriteTextClip(ClipPath(bank, number), text);
        expected.push_back(bank + std::to_string(number));
      }
    }
  }
  Load();
  for (int round = 0; round < 3; ++round) {
    std::vector<std::string> found;
    std::vector<std::size_t> progress;
    const std::atomic<bool> cancel{false};
    const TFindSummary summary = FindClipboards(
        TFindQuery("APPLE"), FindTargets(banks), cancel,
        [&](const TFindMatch& m) { found.push_back(m.BankName + std::to_string(m.Number)); },
        [&](std::size_t searched) { progress.push_back(searched); });
    EXPECT_EQ(found, expected);
    EXPECT_EQ(summary.Searched, 100u);
    ASSERT_EQ(progress.size(), 100u);
    for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i], i + 1);
  }
  // A callback that throws ends the search, the other worker included, and the caller sees why.
  int calls = 0;
  EXPECT_THROW(FindClipboards(TFindQuery("APPLE"), FindTargets(banks), std::atomic<bool>{false},
                              [&](const TFindMatch&) {
                                if (++calls == 3) throw std::runtime_error("no room");
                              }),
               std::runtime_error);
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace kestrix
