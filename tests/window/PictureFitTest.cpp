#include "window/PictureFit.h"

#include <gtest/gtest.h>

namespace kestrix {
namespace {

TEST(FitPicture, FollowsTheLongerSideWithIntegerArithmetic) {
  struct TCase {
    int W, H, w, h;
    TPictureFit Expected;
  };
  const TCase cases[] = {
      // Fits: own size at the top left, the area unchanged.
      {454, 238, 454, 238, {0, 0, 454, 238, false}},
      {10, 10, 454, 238, {0, 0, 454, 238, false}},
      // Wide: full width, centred vertically; overflowing height is cut at top and bottom.
      {500, 400, 454, 238, {0, -62, 454, 363, true}},
      {500, 100, 454, 238, {0, 74, 454, 90, true}},
      // Only one side too large still scales.
      {455, 10, 454, 238, {0, 114, 454, 9, true}},
      // Tall and square: full height, centred horizontally.
      {200, 600, 454, 238, {187, 0, 79, 238, true}},
      {300, 300, 200, 100, {50, 0, 100, 100, true}},
      // The product wraps at 32 bits as it did on the original system.
      {100000, 80000, 30000, 20000, {0, 19474, 30000, -18949, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " on " << c.w << "x" << c.h);
    const TPictureFit fit = FitPicture(c.W, c.H, c.w, c.h);
    EXPECT_EQ(fit.Left, c.Expected.Left);
    EXPECT_EQ(fit.Top, c.Expected.Top);
    EXPECT_EQ(fit.Width, c.Expected.Width);
    EXPECT_EQ(fit.Height, c.Expected.Height);
    EXPECT_EQ(fit.Stretch, c.Expected.Stretch);
  }
}

}  // namespace
}  // namespace kestrix
