#include "window/DibDecoder.h"

#include <QColor>

#include <bit>
#include <cstdlib>
#include <vector>

namespace kestrix {

namespace {

constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t Rgb = 0, BitFields = 3, Jpeg = 4, Png = 5, AlphaBitFields = 6;
// Larger pictures are refused rather than allocated: 256 MB of 32-bit pixels.
constexpr std::uint64_t MaxPixels = std::uint64_t(1) << 26;

std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint16_t(b[at] | b[at + 1] << 8);
}

// One colour channel given by a bit mask, scaled to 0..255.
struct TBitFieldChannel {
  std::uint32_t Mask = 0;
  int Shift = 0;
  std::uint32_t Max = 0;

  explicit TBitFieldChannel(std::uint32_t mask) : Mask(mask) {
    if (mask) {
      Shift = std::countr_zero(mask);
      Max = mask >> Shift;
    }
  }
  int Take(std::uint32_t pixel) const {
    if (!Max) return 0;
    return int((std::uint64_t((pixel & Mask) >> Shift) * 255 + Max / 2) / Max);
  }
};

}  // namespace

QImage DibToBitmap(std::span<const std::uint8_t> b) {
  if (b.size() < InfoHeaderSize) return {};
  const std::uint32_t headerSize = U32(b, 0);
  // The 12-byte core form and unknown sizes below the information header are not read.
  if (headerSize < InfoHeaderSize || headerSize > b.size()) return {};
  const std::int64_t width = std::int32_t(U32(b, 4));
  const std::int64_t signedHeight = std::int32_t(U32(b, 8));
  const int bitCount = U16(b, 14);
  const std::uint32_t compression = U32(b, 16);
  const std::uint32_t colorsUsed = U32(b, 32);

  const bool topDown = signedHeight < 0;
  const std::int64_t height = std::llabs(signedHeight);
  if (width <= 0 || height <= 0 || std::uint64_t(width * height) > MaxPixels) return {};

  // Bit-field masks follow a 40-byte header; the larger header forms carry them inside.
  std::uint64_t tableStart = headerSize;
  std::uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
  const bool bitFields = compression == BitFields || compression == AlphaBitFields;
  if (bitFields) {
    const std::uint64_t maskCount = compression == AlphaBitFields ? 4 : 3;
    const std::uint64_t masksAt = InfoHeaderSize;
    if (headerSize == InfoHeaderSize) tableStart += 4 * maskCount;
    if (masksAt + 12 > b.size()) return {};
    redMask = U32(b, masksAt);
    greenMask = U32(b, masksAt + 4);
    blueMask = U32(b, masksAt + 8);
    if ((compression == AlphaBitFields || headerSize >= 56) && masksAt + 16 <= b.size())
      alphaMask = U32(b, masksAt + 12);
  }

  std::uint64_t tableCount = colorsUsed;
  if (tableCount == 0 && bitCount >= 1 && bitCount <= 8) tableCount = std::uint64_t(1) << bitCount;
  const std::uint64_t pixelStart = tableStart + 4 * tableCount;
  if (pixelStart > b.size()) return {};

  if (compression == Jpeg || compression == Png) {
    QImage image;
    image.loadFromData(b.data() + pixelStart, qsizetype(b.size() - pixelStart),
                       compression == Png ? "PNG" : "JPEG");
    return image;
  }
  if (compression != Rgb && !bitFields) return {};  // run-length forms are not read
  if (bitFields && bitCount != 16 && bitCount != 32) return {};

  std::vector<QRgb> table;
  if (bitCount <= 8) {
    table.assign(std::size_t(1) << bitCount, qRgb(0, 0, 0));
    for (std::uint64_t k = 0; k < tableCount && k < table.size(); ++k) {
      const std::size_t at = std::size_t(tableStart + 4 * k);
      table[k] = qRgb(b[at + 2], b[at + 1], b[at]);
    }
  }

  switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return {};
  }
  const std::uint64_t stride = ((std::uint64_t(width) * bitCount + 31) / 32) * 4;
  const std::uint64_t lastRowBytes = (std::uint64_t(width) * bitCount + 7) / 8;
  if (pixelStart + stride * std::uint64_t(height - 1) + lastRowBytes > b.size()) return {};

  if (!bitFields) {
    if (bitCount == 16) {
      redMask = 0x7C00, greenMask = 0x03E0, blueMask = 0x001F;
    } else {
      redMask = 0x00FF0000, greenMask = 0x0000FF00, blueMask = 0x000000FF;
    }
  }
  const TBitFieldChannel red(redMask), green(greenMask), blue(blueMask), alpha(alphaMask);
  const bool hasAlpha = alphaMask != 0;

  QImage image(int(width), int(height), hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) return {};
  for (std::int64_t row = 0; row < height; ++row) {
    const std::uint8_t* src = b.data() + pixelStart + stride * std::uint64_t(row);
    const int y = int(topDown ? row : height - 1 - row);
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (std::int64_t x = 0; x < width; ++x) {
      switch (bitCount) {
        case 1: dst[x] = table[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: dst[x] = table[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F]; break;
        case 8: dst[x] = table[src[x]]; break;
        case 24: dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
        default: {
          const std::uint32_t pixel =
              bitCount == 16
                  ? std::uint32_t(src[2 * x] | src[2 * x + 1] << 8)
                  : std::uint32_t(src[4 * x]) | std::uint32_t(src[4 * x + 1]) << 8 |
                        std::uint32_t(src[4 * x + 2]) << 16 | std::uint32_t(src[4 * x + 3]) << 24;
          dst[x] = qRgba(red.Take(pixel), green.Take(pixel), blue.Take(pixel),
                         hasAlpha ? alpha.Take(pixel) : 255);
        }
      }
    }
  }
  return image;
}

QImage DibToBitmap(const THandle& block) {
  if (!block) return {};
  return DibToBitmap(std::span<const std::uint8_t>(block.Data(), block.Size()));
}

}  // namespace kestrix
