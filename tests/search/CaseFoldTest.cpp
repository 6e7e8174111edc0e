// Case folding: texts that differ only in case, in any script, find each other; the offsets a
// search reports point into the text as it was, whatever folding made longer or shorter.
#include <gtest/gtest.h>

#include <string>

#include "search/CaseFold.h"

namespace kestrix {
namespace {

TEST(CaseFoldTest, FoldsAsUnicodeFullFoldingSays) {
  const struct {
    const char* Text;
    const char* Folded;
  } cases[] = {
      {"Hello, World 123", "hello, world 123"},
      // Long enough to be folded many bytes at a time, with letters beyond ASCII in between.
      {"THE QUICK BROWN FOX Ä JUMPS OVER THE LAZY DOG Ö@[`{ ÉTÉ ẞ SIXTEEN BYTES ASCII",
       "the quick brown fox ä jumps over the lazy dog ö@[`{ été ss sixteen bytes ascii"},
      {"ÄÖÜ äöü", "äöü äöü"},
      {"Straße", "strasse"},                   // ß folds to two letters
      {"ẞ", "ss"},                             // the capital sharp s as well
      {"ΣΊΣΥΦΟΣ σίσυφος", "σίσυφοσ σίσυφοσ"},  // final sigma folds like sigma
      {"ﬁ", "fi"},                             // a ligature folds to its letters
      {"İ", "i̇"},                              // dotted capital I: i and a combining dot
      {"K", "k"},                              // the Kelvin sign folds into ASCII
      {"ДОМ", "дом"},
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, beyond the 16-bit plane
      {"日本語", "日本語"},
      {"\xFF"
       "A",
       "\xEF\xBF\xBD"
       "a"},  // a byte that is not UTF-8 folds as U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(FoldCase(c.Text), c.Folded) << c.Text;
}

TEST(CaseFoldTest, FindsWhereTheMatchBeginsInTheOriginalText) {
  std::string scratch;
  const struct {
    std::string Text;
    const char* Needle;
    std::size_t At;
  } cases[] = {
      {"Die STRASSE", "straße", 4},
      {"die Straße", "STRASSE", 4},
      {"ßß straße", "strasse", 5},  // each ß is two bytes before and two after folding
      {"Ärger", "ä", 0},
      {"xxÄ", "ä", 2},
      {"no match here", "absent", std::string::npos},
      // A needle that begins inside the folding of one character points at that character.
      {"aß", "s", 1},
      // Across the pieces a long text is folded in: 64 KB of ASCII before a match that straddles.
      {std::string(65536 - 3, 'x') + "NEEDLE", "needle", 65533},
      {std::string(100000, 'y') + "Ä", "ä", 100000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindFolded(c.Text, FoldCase(c.Needle), scratch), c.At) << c.Needle;
}

}  // namespace
}  // namespace kestrix
