#include "window/PictureFit.h"

namespace kestrix {

namespace {
// 32-bit product that wraps like the original arithmetic instead of being undefined.
std::int32_t Mul32(std::int32_t a, std::int32_t b) {
  return std::int32_t(std::uint32_t(a) * std::uint32_t(b));
}
}  // namespace

TPictureFit FitPicture(std::int32_t W, std::int32_t H, std::int32_t w, std::int32_t h) {
  TPictureFit fit{0, 0, w, h, false};
  if (W <= w && H <= h) return fit;
  if (W <= 0 || H <= 0) return fit;  // no picture to scale
  fit.Stretch = true;
  if (W > H) {
    fit.Height = Mul32(H, w) / W;
    fit.Top = std::int32_t((std::int64_t(h) - fit.Height) / 2);
  } else {
    fit.Width = Mul32(W, h) / H;
    fit.Left = std::int32_t((std::int64_t(w) - fit.Width) / 2);
  }
  return fit;
}

}  // namespace kestrix
