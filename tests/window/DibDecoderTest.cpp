#include "window/DibDecoder.h"

#include <QBuffer>
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The DIB cases name only the header fields that matter to them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrix {
namespace {

using TBytes = std::vector<std::uint8_t>;

void Put32(TBytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
void Put16(TBytes& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}

struct TDibSpec {
  std::uint32_t HeaderSize = 40;
  std::int32_t Width = 0, Height = 0;
  std::uint16_t BitCount = 24;
  std::uint32_t Compression = 0;
  std::uint32_t ColorsUsed = 0;
  std::vector<std::uint32_t> Masks;  // after a 40-byte header, or inside a larger one
  std::vector<QRgb> Table;
  TBytes Pixels;  // rows as stored, padding included
};

TBytes MakeDib(const TDibSpec& s) {
  TBytes b(s.HeaderSize, 0);
  Put32(b, 0, s.HeaderSize);
  Put32(b, 4, std::uint32_t(s.Width));
  Put32(b, 8, std::uint32_t(s.Height));
  Put16(b, 12, 1);
  Put16(b, 14, s.BitCount);
  Put32(b, 16, s.Compression);
  Put32(b, 20, std::uint32_t(s.Pixels.size()));
  Put32(b, 32, s.ColorsUsed);
  if (s.HeaderSize > 40) {
    for (std::size_t i = 0; i < s.Masks.size(); ++i) Put32(b, 40 + 4 * i, s.Masks[i]);
  } else {
    for (std::uint32_t mask : s.Masks) {
      b.resize(b.size() + 4);
      Put32(b, b.size() - 4, mask);
    }
  }
  for (QRgb c : s.Table) {
    b.push_back(std::uint8_t(qBlue(c)));
    b.push_back(std::uint8_t(qGreen(c)));
    b.push_back(std::uint8_t(qRed(c)));
    b.push_back(0);
  }
  b.insert(b.end(), s.Pixels.begin(), s.Pixels.end());
  return b;
}

std::vector<QRgb> Grey16() {
  std::vector<QRgb> t;
  for (int i = 0; i < 16; ++i) t.push_back(qRgb(i * 17, i * 17, i * 17));
  return t;
}
std::vector<QRgb> Ramp256() {
  std::vector<QRgb> t;
  for (int i = 0; i < 256; ++i) t.push_back(qRgb(i, 255 - i, 7));
  return t;
}

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255),
           kWhite = qRgb(255, 255, 255), kBlack = qRgb(0, 0, 0);

struct TDibCase {
  std::string Name;
  TBytes Dib;
  int Width, Height;         // 0 x 0: no picture
  std::vector<QRgb> Pixels;  // top row first, opaque unless stated
  bool Alpha = false;
};

std::vector<TDibCase> Cases() {
  std::vector<TDibCase> cases;
  // 1 bit, 3 x 2, bottom-up: stored rows are bottom first, each padded to 4 bytes.
  cases.push_back({"1bit_bottom_up",
                   MakeDib({.Width = 3,
                            .Height = 2,
                            .BitCount = 1,
                            .Table = {kRed, kBlue},
                            .Pixels = {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0}}),
                   3,
                   2,
                   {kRed, kBlue, kRed, kBlue, kRed, kBlue}});
  // 4 bits with the default 16-entry table.
  cases.push_back({"4bit_default_count",
                   MakeDib({.Width = 3,
                            .Height = 1,
                            .BitCount = 4,
                            .Table = Grey16(),
                            .Pixels = {0x0F, 0x80, 0, 0}}),
                   3,
                   1,
                   {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(136, 136, 136)}});
  // 4 bits, colours used 2: the pixels follow two entries; indices beyond them are black.
  cases.push_back({"4bit_colours_used",
                   MakeDib({.Width = 3,
                            .Height = 1,
                            .BitCount = 4,
                            .ColorsUsed = 2,
                            .Table = {kGreen, kWhite},
                            .Pixels = {0x10, 0x50, 0, 0}}),
                   3,
                   1,
                   {kWhite, kGreen, kBlack}});
  // 8 bits with the default 256-entry table, top-down.
  cases.push_back({"8bit_top_down",
                   MakeDib({.Width = 2,
                            .Height = -2,
                            .BitCount = 8,
                            .Table = Ramp256(),
                            .Pixels = {0, 255, 0, 0, 128, 1, 0, 0}}),
                   2,
                   2,
                   {qRgb(0, 255, 7), qRgb(255, 0, 7), qRgb(128, 127, 7), qRgb(1, 254, 7)}});
  // 16 bits plain: 5-5-5.
  cases.push_back(
      {"16bit_555",
       MakeDib({.Width = 2, .Height = 1, .BitCount = 16, .Pixels = {0x00, 0x7C, 0x1F, 0x00}}),
       2,
       1,
       {kRed, kBlue}});
  // 16 bits with 5-6-5 masks after the header.
  cases.push_back({"16bit_565_bitfields",
                   MakeDib({.Width = 2,
                            .Height = 1,
                            .BitCount = 16,
                            .Compression = 3,
                            .Masks = {0xF800, 0x07E0, 0x001F},
                            .Pixels = {0xE0, 0x07, 0x00, 0x80}}),
                   2,
                   1,
                   {kGreen, qRgb(132, 0, 0)}});
  // 24 bits, rows padded from 6 to 8 bytes, bottom-up.
  cases.push_back({"24bit_padded",
                   MakeDib({.Width = 2,
                            .Height = 2,
                            .BitCount = 24,
                            .Pixels = {0, 0, 255, 0, 255, 0, 0, 0,   // bottom row: red, green
                                       255, 0, 0, 1, 2, 3, 0, 0}}),  // top row: blue, (3,2,1)
                   2,
                   2,
                   {kBlue, qRgb(3, 2, 1), kRed, kGreen}});
  // 24 bits with an optimisation palette: the pixels start after it.
  cases.push_back({"24bit_with_table",
                   MakeDib({.Width = 1,
                            .Height = 1,
                            .BitCount = 24,
                            .ColorsUsed = 2,
                            .Table = {kWhite, kWhite},
                            .Pixels = {10, 20, 30, 0}}),
                   1,
                   1,
                   {qRgb(30, 20, 10)}});
  // 32 bits plain: the fourth byte is not alpha.
  cases.push_back({"32bit_plain",
                   MakeDib({.Width = 1, .Height = 1, .BitCount = 32, .Pixels = {10, 20, 30, 0}}),
                   1,
                   1,
                   {qRgb(30, 20, 10)}});
  // 32 bits with masks in the other byte order.
  cases.push_back({"32bit_bitfields",
                   MakeDib({.Width = 1,
                            .Height = 1,
                            .BitCount = 32,
                            .Compression = 3,
                            .Masks = {0x000000FF, 0x0000FF00, 0x00FF0000},
                            .Pixels = {10, 20, 30, 0}}),
                   1,
                   1,
                   {qRgb(10, 20, 30)}});
  // 124-byte header, 8 bits: the table follows the whole header.
  cases.push_back({"v5_header_8bit",
                   MakeDib({.HeaderSize = 124,
                            .Width = 2,
                            .Height = 1,
                            .BitCount = 8,
                            .ColorsUsed = 2,
                            .Table = {kRed, kGreen},
                            .Pixels = {1, 0, 0, 0}}),
                   2,
                   1,
                   {kGreen, kRed}});
  // 124-byte header, 32 bits with masks and alpha inside the header; no bytes follow it.
  cases.push_back({"v5_header_bitfields_alpha",
                   MakeDib({.HeaderSize = 124,
                            .Width = 1,
                            .Height = 1,
                            .BitCount = 32,
                            .Compression = 3,
                            .Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                            .Pixels = {30, 20, 10, 128}}),
                   1,
                   1,
                   {qRgba(10, 20, 30, 128)},
                   true});

  // No picture.
  TBytes full = MakeDib({.Width = 2, .Height = 2, .BitCount = 24, .Pixels = TBytes(16, 9)});
  TBytes shortPixels(full.begin(), full.end() - 3);
  cases.push_back({"truncated_pixels", shortPixels, 0, 0, {}});
  TBytes table =
      MakeDib({.Width = 1, .Height = 1, .BitCount = 8, .Table = Ramp256(), .Pixels = {0, 0, 0, 0}});
  cases.push_back(
      {"truncated_table", TBytes(table.begin(), table.begin() + 40 + 4 * 100), 0, 0, {}});
  cases.push_back({"header_only", TBytes(full.begin(), full.begin() + 30), 0, 0, {}});
  cases.push_back({"zero_header_size", TBytes(124, 0), 0, 0, {}});
  TBytes claimsV5 = full;
  claimsV5.resize(60);      // a 60-byte block ...
  Put32(claimsV5, 0, 124);  // ... whose header says it is larger
  cases.push_back({"header_size_beyond_block", claimsV5, 0, 0, {}});
  cases.push_back({"zero_width",
                   MakeDib({.Width = 0, .Height = 1, .BitCount = 24, .Pixels = {0, 0, 0, 0}}),
                   0,
                   0,
                   {}});
  cases.push_back({"two_bits",
                   MakeDib({.Width = 1,
                            .Height = 1,
                            .BitCount = 2,
                            .Table = {kRed, kRed, kRed, kRed},
                            .Pixels = {0, 0, 0, 0}}),
                   0,
                   0,
                   {}});
  cases.push_back({"run_length",
                   MakeDib({.Width = 1,
                            .Height = 1,
                            .BitCount = 8,
                            .Compression = 1,
                            .Table = Ramp256(),
                            .Pixels = {1, 0, 0, 1}}),
                   0,
                   0,
                   {}});
  cases.push_back({"huge_colours_used",
                   MakeDib({.Width = 1,
                            .Height = 1,
                            .BitCount = 8,
                            .ColorsUsed = 0xFFFFFFFF,
                            .Pixels = {0, 0, 0, 0}}),
                   0,
                   0,
                   {}});
  cases.push_back({"huge_dimensions",
                   MakeDib({.Width = 0x7FFFFFFF,
                            .Height = -0x7FFFFFFF,
                            .BitCount = 1,
                            .Table = {kRed, kRed},
                            .Pixels = TBytes(64, 0)}),
                   0,
                   0,
                   {}});
  return cases;
}

TEST(DibToBitmap, DecodesEachLayoutOrGivesNoPicture) {
  for (const TDibCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const QImage image = DibToBitmap(std::span<const std::uint8_t>(c.Dib));
    if (c.Width == 0) {
      EXPECT_TRUE(image.isNull());
      continue;
    }
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), c.Width);
    ASSERT_EQ(image.height(), c.Height);
    EXPECT_EQ(image.hasAlphaChannel(), c.Alpha);
    std::vector<QRgb> pixels;
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x)
        pixels.push_back(c.Alpha ? image.pixel(x, y) : image.pixel(x, y) | 0xFF000000);
    EXPECT_EQ(pixels, c.Pixels);
  }
}

TEST(DibToBitmap, ReadsWhatQtsBmpWriterProduces) {
  QImage source(37, 11, QImage::Format_RGB32);
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x)
      source.setPixel(x, y, qRgb(x * 6, y * 20, (x * y) & 255));
  QByteArray file;
  QBuffer buffer(&file);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(source.save(&buffer, "BMP"));
  // A packed DIB is a bitmap file without its 14-byte file header.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.constData()) + 14;
  const THandle block = THandle::FromBytes(bytes, std::size_t(file.size()) - 14);
  const QImage decoded = DibToBitmap(block);
  ASSERT_EQ(decoded.size(), source.size());
  EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), source);
}

TEST(DibToBitmap, NoBlockGivesNoPicture) {
  EXPECT_TRUE(DibToBitmap(THandle()).isNull());
  EXPECT_TRUE(DibToBitmap(THandle::Sentinel()).isNull());
  EXPECT_TRUE(DibToBitmap(THandle::Alloc(0)).isNull());
}

TEST(DibToBitmap, PngCompressedPixels) {
  QImage source(3, 2, QImage::Format_RGB32);
  source.fill(kGreen);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(source.save(&buffer, "PNG"));
  const TBytes dib = MakeDib({.Width = 3,
                              .Height = 2,
                              .BitCount = 0,
                              .Compression = 5,
                              .Pixels = TBytes(png.begin(), png.end())});
  const QImage decoded = DibToBitmap(std::span<const std::uint8_t>(dib));
  ASSERT_EQ(decoded.size(), QSize(3, 2));
  EXPECT_EQ(decoded.pixel(2, 1), kGreen);
}

}  // namespace
}  // namespace kestrix
