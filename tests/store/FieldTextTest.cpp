#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "store/Banks.h"
#include "base/FieldText.h"
#include "store/Shared.h"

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
      {"abc\xc3\xa9z", "abc\xc3\xa9"},          // é ends exactly at the limit
      {"abcd\xc3\xa9", "abcd"},                 // é would straddle it
      {"a\xe2\x82\xac\xe2\x82\xac", "a\xe2\x82\xac"},  // €€
      {"ab\xe9\xe9\xe9\xe9", "ab\xe9\xe9\xe9"},  // not UTF-8: single bytes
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
  EXPECT_EQ(DecodeStoredText("\xed\xa0\x80"), "\xc3\xad\xc2\xa0\xe2\x82\xac");  // a surrogate is not UTF-8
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

TEST(FieldText, PlainFileNames) {
  for (const char* good : {"Work", "a b", ".hidden", "x..y"}) EXPECT_TRUE(IsPlainFileName(good)) << good;
  for (std::string bad : {std::string(""), std::string("."), std::string(".."),
                          std::string("../x"), std::string("a/b"), std::string("a\0b", 3)}) {
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  }
}

TEST(Scramble, KnownStreamAndTwiceRestores) {
  std::uint8_t zeros[4] = {};
  ScrambleText(zeros, sizeof zeros);
  EXPECT_EQ(zeros[0], 0xEE);
  EXPECT_EQ(zeros[1], 0xA4);
  EXPECT_EQ(zeros[2], 0xCD);
  EXPECT_EQ(zeros[3], 0xD7);

  char field[257];
  std::memset(field, 0, sizeof field);
  std::strcpy(field, "secret");
  field[256] = 0x5A;
  char original[257];
  std::memcpy(original, field, sizeof field);
  ScrambleText(field, 256);
  EXPECT_NE(std::memcmp(original, field, 256), 0);
  EXPECT_EQ(field[256], 0x5A);
  ScrambleText(field, 256);
  EXPECT_EQ(std::memcmp(original, field, sizeof field), 0);
}

TEST(Shared, ClipboardNumbersInFileNames) {
  EXPECT_EQ(ClipFileSuffix(0), ".000");
  EXPECT_EQ(ClipFileSuffix(7), ".007");
  EXPECT_EQ(DefaultClipName(3), "clipboard 03");
}

TEST(Shared, FileTimesBecomeLocalDateTimesAtTwoSecondResolution) {
  setenv("TZ", "UTC", 1);
  tzset();
  // 2024-03-05 13:45:27 UTC; the odd second is dropped.
  TDateTime value = FileTimeToDateTime(1709646327);
  EXPECT_EQ(FormatIsoDateTime(value), "2024-03-05T13:45:26");
  EXPECT_EQ(FormatIsoDateTime(0), "1899-12-30T00:00:00");
  EXPECT_NEAR(FileTimeToDateTime(0), 25569.0, 1e-9);
}

}  // namespace
}  // namespace kestrix
