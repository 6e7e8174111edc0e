#pragma once
// Where the picture page puts a picture of W x H pixels in an area of w x h pixels.
#include <cstdint>

namespace kestrix {

struct TPictureFit {
  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Stretch = false;  // false: own size at the top left of the area

  friend bool operator==(const TPictureFit&, const TPictureFit&) = default;
};

// A picture that fits is shown at its own size. A larger one is scaled along its longer side to
// the area's full extent and centred on the other axis; a wide picture keeps the full width even
// when its scaled height overflows the area (it is then cut at the top and bottom). 32-bit
// integer arithmetic, quotients truncated toward zero, as the original display did.
TPictureFit FitPicture(std::int32_t pictureWidth, std::int32_t pictureHeight,
                       std::int32_t areaWidth, std::int32_t areaHeight);

}  // namespace kestrix
