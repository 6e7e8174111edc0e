#include "store/Shared.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace kestrix {
namespace {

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
