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

// Runs `check` with the scan looking at 32 bytes at once where the processor can, and at 16 as on
// every processor.
template <class TCheck>
void WithEveryBlockWidth(TCheck check) {
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide blocks" : "narrow blocks");
    TFoldedScanner::AllowWideBlocks(wide);
    check();
  }
  TFoldedScanner::AllowWideBlocks(true);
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

// The scan stops only at bytes that begin a character whose folding holds the needle's first
// character. For a needle that begins with a letter, those are the letter in either case and the
// characters of two, three and four bytes that fold to something holding it: each is found
// wherever it falls among the bytes looked at together and between pieces, among characters that
// fold to nothing holding it; and a needle that none of them begins is found nowhere among them.
TEST(FoldedScannerTest, FindsTheCharactersThatFoldToTheNeedlesFirstLetter) {
  const struct {
    const char* Character;
    const char* Needle;
  } cases[] = {
      {"\u212A", "k"},  // KELVIN SIGN
      {"ß", "ss"},     {"ß", "s"},       {"ẞ", "ss"}, {"ſ", "s"},      {"ﬅ", "st"},
      {"ﬆ", "t"},      {"İ", "i\u0307"}, {"ŉ", "n"},  {"ǰ", "j"},      {"ﬁ", "fi"},
      {"ﬁ", "i"},      {"ﬄ", "l"},       {"ẖ", "h"},  {"ẗ", "t"},      {"ẘ", "w"},
      {"ẙ", "y"},      {"ẚ", "a"},       {"Å", "å"},  {"\u2126", "ω"},  // OHM SIGN
      {"ǅ", "ǆ"},      {"Σ", "σ"},       {"𐐀", "𐐨"},
  };
  // Neither ASCII nor holding any needle's first character when folded, of one to four bytes.
  const std::string between = "éü ΔЖ 日本 😀 x";
  // Text before the character: the scan begins before the text ends when there is much of it.
  WithEveryBlockWidth([&] {
    for (std::size_t lead : {0, 4160}) {
      for (std::size_t shift = 0; shift < 70; ++shift) {
        // After much text, around where blocks of bytes looked at together meet.
        if (lead != 0 && shift % 64 > 5 && shift % 64 < 58) continue;
        std::string text;
        while (text.size() < lead + shift) text += between;
        text.resize(lead + shift);
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
          text.pop_back();
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
        text.resize(lead + shift, 'x');
        const std::string after = between + between + between;
        for (const auto& c : cases) {
          SCOPED_TRACE(c.Character);
          const std::string haystack = text + c.Character + after;
          std::string scratch;
          const std::size_t at = FindFolded(haystack, FoldCase(c.Needle), scratch);
          ASSERT_EQ(at, text.size()) << c.Needle;
          for (std::size_t piece : {lead == 0 ? std::size_t{4096} : std::size_t{61}}) {
            for (bool stopAtBadUtf8 : {false, true}) {
              const TScan scan = Scan(haystack, c.Needle, piece, stopAtBadUtf8);
              ASSERT_TRUE(scan.Matched) << c.Needle << " " << shift << " " << piece;
              EXPECT_EQ(scan.Snippet, MakeSnippet(haystack, at));
            }
          }
          // A needle whose first letter none of these fold to.
          EXPECT_FALSE(Scan(haystack, "quokka", 4096, true).Matched);
        }
      }
    }
  });
}

// Read as UTF-8, every kind of byte that is not UTF-8 ends the scan, wherever it falls among the
// bytes looked at together and between pieces; the sequences UTF-8 allows next to them do not.
TEST(FoldedScannerTest, TellsEveryKindOfByteThatIsNotUtf8WhereverItFalls) {
  const struct {
    const char* Bytes;
    bool Utf8;
  } cases[] = {
      {"\xC2\x80", true},
      {"\xDF\xBF", true},
      {"\xE0\xA0\x80", true},
      {"\xED\x9F\xBF", true},
      {"\xEE\x80\x80", true},
      {"\xF0\x90\x80\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xE2\x84\xAA", true},
      {"\x80", false},
      {"\xBF", false},
      {"\xC0\x80", false},  // overlong
      {"\xC1\xBF", false},
      {"\xE0\x9F\xBF", false},
      {"\xF0\x8F\xBF\xBF", false},
      {"\xED\xA0\x80", false},
      {"\xED\xBF\xBF", false},  // surrogates
      {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false},  // beyond U+10FFFF
      {"\xF8", false},
      {"\xFF", false},
      {"\xC3", false},  // cut short
      {"\xE2\x84", false},
      {"\xF0\x9F\x98", false},
      {"\xC3\xA4\xA4", false},  // too long
      {"\xC0", false},
      {"\xE0", false},
      {"\xED", false},
      {"\xF4", false},
  };
  const std::string far(300, '.');
  WithEveryBlockWidth([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Bytes);
      for (std::size_t shift = 0; shift < 140; ++shift) {
        // Alone, or after so much text that the scan begins before the text ends.
        const std::string before(shift < 70 ? shift : 4160 + shift, 'a');
        // Before a match, and at the end of a text without one.
        for (const std::string& text :
             {before + c.Bytes + "x" + far + " word", before + c.Bytes + "\xC3\xA4" + far + " word",
              far + before + c.Bytes}) {
          const bool hasMatch = text.find("word") != std::string::npos;
          // Pieces matter only where the scan begins before the text ends.
          for (std::size_t piece : {shift < 70 ? std::size_t{4096} : std::size_t{61}}) {
            const TScan scan = Scan(text, "word", piece, true);
            ASSERT_EQ(scan.BadUtf8, !c.Utf8) << shift << " " << piece;
            EXPECT_EQ(scan.Matched, c.Utf8 && hasMatch);
          }
        }
      }
    }
  });
}

// Large pieces are looked at where they lie: a match just before or after where two of them meet
// is found with the snippet that reading the text whole gives, its lead in the piece before, and
// a byte that is not UTF-8 there still ends the scan.
TEST(FoldedScannerTest, FindsAMatchWhereLargePiecesMeet) {
  constexpr std::size_t piece = 8192;
  std::string filler;
  while (filler.size() < 3 * piece) filler += "naïve Übung quarterly kestrel ";
  WithEveryBlockWidth([&] {
    for (std::size_t at = 2 * piece - 80; at < 2 * piece + 80; ++at) {
      std::string text = filler.substr(0, at);
      while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80 ||
             static_cast<unsigned char>(text.back()) >= 0xC0)
        text.pop_back();
      text.resize(at, 'x');
      const std::string matching = text + "QuoKKa " + filler;
      std::string scratch;
      const std::size_t found = FindFolded(matching, "quokka", scratch);
      ASSERT_EQ(found, at);
      const TScan scan = Scan(matching, "quokka", piece, true);
      ASSERT_TRUE(scan.Matched) << at;
      EXPECT_EQ(scan.Snippet, MakeSnippet(matching, found)) << at;
      const TScan bad = Scan(text + "\xFF quokka " + filler, "quokka", piece, true);
      EXPECT_TRUE(bad.BadUtf8) << at;
    }
  });
}

}  // namespace
}  // namespace kestrix
