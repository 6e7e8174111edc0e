#pragma once
// A PNG made straight into a packed DIB, row by row, without the whole picture decoded in between:
// a large picture then costs its PNG and its DIB, not a third copy. Only the common kinds are
// made here, 8-bit RGB and RGBA, not interlaced and without a transparent colour; they come out
// exactly as the toolkit's decoder and DibBlockFromImage make them. Plain C++ over libpng.
#include <cstdint>
#include <memory>
#include <span>

#include "base/MemoryBlock.h"

namespace kestrix {

struct TPngDib {
  THandle Dib;
  // The PNG's own resolution in dots per metre, 0 for an axis it gives none for: the caller
  // fills those in with SetDibResolution, as the toolkit gives such a picture its default.
  std::uint32_t DotsPerMeterX = 0, DotsPerMeterY = 0;
};

// The DIB of `png` (24 bits for RGB, 32 for RGBA); none for any other kind of PNG and for any
// PNG the decoder finds fault with, which the caller then hands to the toolkit's decoder, whose
// verdict stands. Safe on any thread.
TPngDib DibFromPng(std::span<const std::uint8_t> png);

// The same DIB made from a PNG as its pieces arrive, so that decoding keeps pace with the
// transfer instead of following it. Whatever goes wrong, Finish gives none, and the PNG is then
// made whole by DibFromPng, or by the toolkit.
class TPngDibBuilder {
 public:
  TPngDibBuilder();
  ~TPngDibBuilder();
  TPngDibBuilder(const TPngDibBuilder&) = delete;
  TPngDibBuilder& operator=(const TPngDibBuilder&) = delete;

  void Feed(std::span<const std::uint8_t> piece);
  // The DIB once the whole PNG, to its end chunk, has come and decoded.
  TPngDib Finish();

  struct TState;

 private:
  std::unique_ptr<TState> state_;
};

// The bytes of one row of a DIB `width` pixels wide at `bits` per pixel: rows are padded to four
// bytes.
inline std::uint32_t DibStride(std::uint32_t width, int bits) {
  return ((width * static_cast<std::uint32_t>(bits) + 31) / 32) * 4;
}

// Writes the 40-byte header of an uncompressed DIB at `out` (40 bytes that are zero): its size,
// depth, pixel bytes for rows padded to four bytes, resolution and palette length. A resolution
// that is not positive becomes 3780 (96 dots per inch).
void WriteDibHeader(std::uint8_t* out, std::uint32_t width, std::uint32_t height, int bits,
                    int dotsPerMeterX, int dotsPerMeterY, std::uint32_t colours);
// Writes a resolution into a DIB's header as WriteDibHeader does.
void SetDibResolution(THandle& dib, int dotsPerMeterX, int dotsPerMeterY);

}  // namespace kestrix
