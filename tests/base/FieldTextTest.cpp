#include "base/FieldText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kestrix {
namespace {

TEST(FieldText, ReadsToFirstZeroAndNeverPastTheField) {
  char field[4] = {'a', 'b', 'c', 'd'};  // no terminator at all
  EXPECT_EQ(FieldText(field), "abcd");
  field[1] = 0;
  EXPECT_EQ(FieldText(field), "a");
}

TEST(FieldText, StoringCutsOnCharacterBoundaryAndZeroFillsTheTail) {
  struct Case {
    std::string text;
    std::string stored;
  };
  // A field of 6 bytes holds 5 bytes of text.
  const Case cases[] = {
      {"short", "short"},
      {"toolong", "toolo"},
      {"abc\xc3\xa9z", "abc\xc3\xa9"},                 // é ends exactly at the limit
      {"abcd\xc3\xa9", "abcd"},                        // é would straddle it
      {"a\xe2\x82\xac\xe2\x82\xac", "a\xe2\x82\xac"},  // €€
      {"ab\xe9\xe9\xe9\xe9", "ab\xe9\xe9\xe9"},        // not UTF-8: single bytes
  };
  for (const auto& c : cases) {
    char field[6];
    std::memset(field, 'x', sizeof field);
    SetFieldText(field, c.text);
    EXPECT_EQ(FieldText(field), c.stored) << c.text;
    for (std::size_t i = c.stored.size(); i < sizeof field; ++i) EXPECT_EQ(field[i], 0) << c.text;
  }
}

TEST(FieldText, StoredTextIsShownAsUtf8OrElseWindows1252) {
  EXPECT_EQ(DecodeStoredText("caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(DecodeStoredText("caf\xe9"), "caf\xc3\xa9");
  EXPECT_EQ(DecodeStoredText("\x80 \x93x\x94"), "\xe2\x82\xac \xe2\x80\x9cx\xe2\x80\x9d");
  EXPECT_EQ(DecodeStoredText("\xed\xa0\x80"),
            "\xc3\xad\xc2\xa0\xe2\x82\xac");  // a surrogate is not UTF-8
}

TEST(FieldText, Utf8IsCheckedWhereverItSitsAmongLongRunsOfAscii) {
  // ASCII is checked eight bytes at a time: a sequence that starts, ends or breaks off at or
  // across such a boundary is judged all the same.
  const std::string ascii = "0123456789abcdef";
  for (std::size_t at = 0; at <= 9; ++at) {
    SCOPED_TRACE(at);
    const std::string before = ascii.substr(0, at), after = ascii.substr(0, 11);
    EXPECT_TRUE(IsValidUtf8(before + "\xe2\x82\xac" + after));
    EXPECT_FALSE(IsValidUtf8(before + "\xe2\x82" + after)) << "a sequence cut short";
    EXPECT_FALSE(IsValidUtf8(before + "\x80" + after)) << "a lone continuation byte";
    EXPECT_FALSE(IsValidUtf8(ascii + before + "\xc3")) << "a sequence cut by the end";
  }
}

TEST(FieldText, TheFirstPartOfATextEndsAtALineEndOrACharacterBoundary) {
  struct Case {
    std::string text;
    std::size_t bytes, lines;
    std::string part;
  };
  const Case cases[] = {
      {"one\ntwo\nthree", 100, 3, "one\ntwo\nthree"},  // within both
      {"one\ntwo\nthree", 100, 2, "one\ntwo"},         // before the break after the last line
      {"one\r\ntwo\r\nthree", 100, 2, "one\r\ntwo"},   // CR LF is one break
      {"one\rtwo\n\nfour", 100, 3, "one\rtwo\n"},      // a lone CR too; an empty line counts
      {"a\xe2\x80\xa9"
       "b\xef\xb7\x90"
       "c",
       100, 2,
       "a\xe2\x80\xa9"
       "b"},  // U+2029, U+FDD0
      {"\n\n\n", 100, 1, ""},
      {"anything", 100, 0, ""},
      {"abcdefgh", 5, 10, "abcde"},
      {"abc\xc3\xa9z", 5, 10, "abc\xc3\xa9"},           // é ends exactly at the cut
      {"abcd\xc3\xa9", 5, 10, "abcd"},                  // é would straddle it
      {"ab\xf0\x9f\x98\x80z", 5, 10, "ab"},             // so would an emoji
      {"ab\xe9\xe9\xe9\xe9", 5, 10, "ab\xe9\xe9\xe9"},  // not UTF-8: single bytes
      {"abcd\r\nef", 5, 10, "abcd"},                    // never between CR and LF
      {"abc\r\nef", 5, 10, "abc\r\n"},
      {"abcd\ref", 5, 10, "abcd\r"},   // a lone CR is a character of its own
      {"ab\nc\nd\ne", 5, 2, "ab\nc"},  // the lines run out first
      {"ab\ncd\ne", 5, 3, "ab\ncd"},   // the bytes run out at a break
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.bytes) + " " + std::to_string(c.lines));
    EXPECT_EQ(FirstTextPart(c.text, c.bytes, c.lines), c.part);
  }
}

TEST(FieldText, PlainFileNames) {
  for (const char* good : {"Work", "a b", ".hidden", "x..y"})
    EXPECT_TRUE(IsPlainFileName(good)) << good;
  for (std::string bad : {std::string(""), std::string("."), std::string(".."), std::string("../x"),
                          std::string("a/b"), std::string("a\0b", 3)}) {
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  }
}

}  // namespace
}  // namespace kestrix
