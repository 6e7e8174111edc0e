// The scanner that finds a folded needle in a text given in pieces: it agrees with folding the
// whole text, whatever the pieces, and keeps to what a match needs.
#include <gtest/gtest.h>

#include <string>

#include "search/CaseFold.h"
#include "search/FindClipboards.h"
#include "search/FoldedScanner.h"

namespace kestrix {
namespace {

struct TScan {
  bool Matched;
  bool BadUtf8;
  std::string Snippet;
};

TScan Scan(const std::string& text, const std::string& needle, std::size_t piece,
           bool stopAtBadUtf8 = false) {
  TFoldedScanner scanner;
  const std::string folded = FoldCase(needle);
  scanner.Start(folded, stopAtBadUtf8);
  for (std::size_t at = 0; at < text.size() && !scanner.Done(); at += piece)
    scanner.Add(std::string_view(text).substr(at, piece));
  scanner.Finish();
  return {scanner.Matched(), scanner.BadUtf8(), scanner.Snippet()};
}

TEST(FoldedScannerTest, FindsWhatFoldingTheWholeTextFinds) {
  const std::string longAscii(70000, 'x');
  std::string umlauts;
  for (int i = 0; i < 5000; ++i) umlauts += "äÖ";
  const struct {
    std::string Text;
    const char* Needle;
  } cases[] = {
      {"Die STRASSE", "straße"},
      {"die Straße", "STRASSE"},
      {"ßß straße", "strasse"},
      {"Ärger", "ä"},
      {"xxÄ", "ä"},
      {"no match here", "absent"},
      {"aß", "s"},      // the needle begins inside the folding of one character
      {"aßb", "sb"},    // ... and goes on after it
      {"\u212A", "k"},  // KELVIN SIGN folds to ASCII
      {"ǅemal", "Ǆ"},   // a title-case letter
      {longAscii + "NEEDLE" + longAscii, "needle"},
      {longAscii + "Hauptstraße", "HAUPTSTRASSE"},
      {umlauts + "ÄÖÜ" + umlauts, "äöü"},
      {umlauts + "😀x", "😀X"},
      {umlauts, "öä"},
      {umlauts + "Zebra" + umlauts, "zEBRA"},  // ASCII among characters of two bytes
      {umlauts + "ä" + umlauts + "ßtraße", "sstrasse"},
      {longAscii + "nee" + longAscii, "needle"},
  };
  std::string scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Needle);
    const std::size_t at = FindFolded(c.Text, FoldCase(c.Needle), scratch);
    for (std::size_t piece : {1, 2, 3, 7, 4096, 5000, 1 << 20}) {
      SCOPED_TRACE(piece);
      const TScan scan = Scan(c.Text, c.Needle, piece);
      ASSERT_EQ(scan.Matched, at != std::string::npos);
      if (scan.Matched) {
        EXPECT_EQ(scan.Snippet, MakeSnippet(c.Text, at));
      }
    }
  }
}

// The scan passes over characters of two bytes without folding them, except the five whose
// folding holds ASCII: the table says which, and a text of them all is still searched right.
TEST(FoldedScannerTest, KnowsTheTwoByteCharactersThatFoldToAscii) {
  const std::uint8_t* withAscii = TwoByteFoldsWithAscii();
  for (char32_t code = 0; code < 0x800; ++code) {
    const bool expected =
        code == 0xDF || code == 0x130 || code == 0x149 || code == 0x17F || code == 0x1F0;
    EXPECT_EQ(withAscii[code] != 0, expected) << std::hex << static_cast<unsigned>(code);
  }
  const std::string between = "éü ÄÖ ĳ ΣΑ жд ";
  for (const char* text : {"ß", "İ", "ŉ", "ſ", "ǰ"}) {
    // Wherever the character falls among the sixteen bytes looked at together.
    for (std::size_t shift = 0; shift < 16; ++shift) {
      std::string haystack(shift, 'x');
      for (int i = 0; i < 300; ++i) haystack += between;
      haystack += text;
      haystack += between;
      const std::string needle = FoldCase(text);
      for (std::size_t piece : {1, 5, 4096, 1 << 20}) {
        const TScan scan = Scan(haystack, needle, piece, true);
        EXPECT_TRUE(scan.Matched) << text << " " << shift << " " << piece;
      }
    }
  }
}

// Read as UTF-8, a text stops at a byte that is not, unless the match and its snippet come first.
TEST(FoldedScannerTest, TellsABytethatIsNotUtf8BeforeTheMatchIsComplete) {
  const std::string far(200, '.');
  const struct {
    std::string Text;
    bool BadUtf8;
  } cases[] = {
      {"caf\xE9 " + far + " word", true},
      {"word " + far + " caf\xE9", false},
      {"word \xE9", true},           // inside the snippet
      {"word \xC3", true},           // a sequence cut by the end
      {"na\xC3\xAFve word", false},  // UTF-8 that is not ASCII
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    for (std::size_t piece : {1, 3, 4096}) {
      const TScan scan = Scan(c.Text, "word", piece, true);
      EXPECT_EQ(scan.BadUtf8, c.BadUtf8);
      EXPECT_EQ(scan.Matched, !c.BadUtf8);
    }
  }
}

}  // namespace
}  // namespace kestrix
