// A PNG made into a DIB by our own decoder gives the very bytes that the toolkit's decoder
// followed by DibFromImage gives, resolution included, for every kind it makes; the kinds it does
// not make, and damaged or hostile files, are left to the toolkit, whose verdict the mapping keeps.
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <string>

#include "platform/linux/ClipboardMapping.h"
#include "platform/linux/PngToDib.h"
#include "platform/linux/DesktopServices.h"
#include "store/BankFormat.h"
#include "support/EncodedImage.h"

namespace kestrix {
namespace {

using test::DibFromImage;

struct TPngSpec {
  const char* name;
  bool madeHere;  // by our decoder; else by the toolkit's
  int width = 5, height = 3;
  int colourType = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  bool interlaced = false;
  bool transparent = false;  // a transparent colour or grey level, or palette entries with alpha
  bool gamma = false;
  int resolutionUnit = -1;  // -1: no pHYs
  png_uint_32 resolutionX = 0, resolutionY = 0;
  bool anyIndex = false;  // palette indices past the palette's end too
};

void Append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}
void NoFlush(png_structp) {}

bool Write(png_structp png, png_infop info, const TPngSpec& spec, std::string& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_check_for_invalid_index(png, 0);  // indices past the palette are a case
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width),
               static_cast<png_uint_32>(spec.height), spec.depth, spec.colourType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Every filter in turn, so that each is undone somewhere.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_compression_level(png, 1);
  png_color palette[4] = {{10, 20, 30}, {200, 100, 50}, {0, 255, 0}, {255, 255, 255}};
  const bool indexed = spec.colourType == PNG_COLOR_TYPE_PALETTE;
  const int entries = std::min(4, 1 << spec.depth);
  if (indexed) png_set_PLTE(png, info, palette, entries);
  if (spec.transparent) {
    png_byte alphas[3] = {0, 128, 255};
    png_color_16 colour{};
    colour.red = colour.green = colour.blue = 3;
    colour.gray = static_cast<png_uint_16>(std::min(3, (1 << spec.depth) - 1));
    if (indexed)
      png_set_tRNS(png, info, alphas, std::min(3, entries), nullptr);
    else
      png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  if (spec.gamma) png_set_gAMA(png, info, 1 / 2.2);
  if (spec.resolutionUnit >= 0)
    png_set_pHYs(png, info, spec.resolutionX, spec.resolutionY, spec.resolutionUnit);
  png_write_info(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  std::string row(rowBytes, '\0');
  const int passes = spec.interlaced ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < spec.height; ++y) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        // Palette indices within the palette of four: two bits each, whatever the depth.
        const unsigned value = 37 * static_cast<unsigned>(i) + 91 * static_cast<unsigned>(y);
        row[i] = static_cast<char>(!indexed || spec.anyIndex || spec.depth <= 2 ? value
                                   : spec.depth == 4                            ? value & 0x33
                                                                                : value & 3);
      }
      png_write_row(png, reinterpret_cast<png_bytep>(row.data()));
    }
  png_write_end(png, info);
  return true;
}

std::string MakePng(const TPngSpec& spec) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::string out;
  const bool written = Write(png, info, spec, out);
  png_destroy_write_struct(&png, &info);
  return written ? out : std::string();
}

std::span<const std::uint8_t> Bytes(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// What the toolkit makes of the PNG: its decoder, then DibFromImage at the PNG's own depth.
std::string ThroughTheToolkit(const std::string& png) {
  const QByteArray bytes(png.data(), static_cast<qsizetype>(png.size()));
  const QImage image = QImage::fromData(bytes);
  if (image.isNull()) return "(no picture)";
  return DibFromImage(image, PngBitsPerPixel(Bytes(png)));
}

std::string DibOf(const std::vector<TFormatData>& formats) {
  for (const TFormatData& f : formats) {
    if (f.Format != CF_DIB) continue;
    const THandle dib = f.Later ? f.Later.Block.get() : f.Data;
    return dib ? std::string(dib.Bytes().begin(), dib.Bytes().end()) : "(no picture)";
  }
  return "(no picture)";
}

// The DIB the mapping makes of the PNG offered by the toolkit, and of the PNG read from the
// selection, made ahead on the reading thread, in memory or on disk; all must agree.
std::string ThroughTheMapping(const std::string& png) {
  QMimeData mime;
  mime.setData("image/png", QByteArray(png.data(), static_cast<qsizetype>(png.size())));
  const std::string offered = DibOf(FormatsFromMime(mime, ProcessFormatRegistry()));

  std::vector<TSelectionTarget> targets;
  targets.push_back(
      {"image/png", TSpillBuffer::Of(std::vector<std::uint8_t>(png.begin(), png.end()))});
  TPicturePreparer preparer({"text/plain", "image/png"});
  TPreparedPicture prepared = preparer.Finish(targets);
  EXPECT_EQ(prepared.Target, "image/png");
  const std::string read =
      DibOf(FormatsFromTargets(std::move(targets), ProcessFormatRegistry(), std::move(prepared)));
  EXPECT_EQ(read, offered) << "read from the selection";

  // And from a PNG the reader kept on disk, which stays there when our decoder makes its DIB.
  std::vector<TSelectionTarget> kept;
  TSpillBuffer onDisk(4);
  EXPECT_TRUE(onDisk.Append(Bytes(png)) && onDisk.Spilled());
  kept.push_back({"image/png", std::move(onDisk)});
  TPicturePreparer keptPreparer({"image/png"});
  TPreparedPicture keptPrepared = keptPreparer.Finish(kept);
  EXPECT_EQ(kept[0].Data.Spilled(), bool(DibFromPng(Bytes(png)).Dib));
  EXPECT_EQ(
      DibOf(FormatsFromTargets(std::move(kept), ProcessFormatRegistry(), std::move(keptPrepared))),
      offered)
      << "kept on disk";

  // And decoded on a thread of its own while the mapping goes on, its size told ahead from the
  // PNG's header: the size of what our decoder makes, and the PNG block the very bytes read.
  std::vector<TSelectionTarget> apart;
  apart.push_back(
      {"image/png", TSpillBuffer::Of(std::vector<std::uint8_t>(png.begin(), png.end()))});
  TPicturePreparer apartPreparer({"image/png"}, true);
  TPreparedPicture apartPrepared = apartPreparer.Finish(apart);
  const std::uint64_t told = PngDibSize(Bytes(png));
  EXPECT_EQ(apartPrepared.Making.valid(), told > 0);
  const std::vector<TFormatData> apartFormats =
      FormatsFromTargets(std::move(apart), ProcessFormatRegistry(), std::move(apartPrepared));
  EXPECT_EQ(DibOf(apartFormats), offered) << "decoded apart";
  const std::uint32_t pngFormat = ProcessFormatRegistry().Find("PNG");
  for (const TFormatData& f : apartFormats) {
    if (f.Format == CF_DIB && f.Later && DibFromPng(Bytes(png)).Dib) {
      EXPECT_EQ(f.Later.Size, f.Later.Block.get().Size()) << "the size told ahead";
    }
    if (f.Format == pngFormat) {
      EXPECT_TRUE(std::string(f.Data.Bytes().begin(), f.Data.Bytes().end()) == png);
    }
  }
  return offered;
}

constexpr int Rgb = PNG_COLOR_TYPE_RGB, Rgba = PNG_COLOR_TYPE_RGB_ALPHA, Grey = PNG_COLOR_TYPE_GRAY,
              GreyAlpha = PNG_COLOR_TYPE_GRAY_ALPHA, Palette = PNG_COLOR_TYPE_PALETTE;

TEST(PngToDib, EveryKindComesOutAsTheToolkitMakesIt) {
  const TPngSpec specs[] = {
      {"RGB, odd width so rows are padded", true, 5, 3},
      // The rows of these are moved within one block: padded by 0 to 3 bytes, fewer and more
      // rows than the header's length.
      {"RGB, a row a multiple of four bytes long", true, 8, 70},
      {"RGB, one pixel wide", true, 1, 45},
      {"RGB, two pixels wide", true, 2, 9},
      {"RGB, three pixels wide", true, 3, 50},
      {"RGB, one pixel", true, 1, 1},
      {"RGBA", true, 4, 4, Rgba},
      {"RGBA, many rows", true, 3, 50, Rgba},
      {"RGB with gamma, which changes no pixel", true, 3, 2, Rgb, 8, false, false, true},
      {"resolution in dots per metre", true, 3, 3, Rgb, 8, false, false, false,
       PNG_RESOLUTION_METER, 2835, 5905},
      {"resolution in no unit: the default", true, 3, 3, Rgba, 8, false, false, false,
       PNG_RESOLUTION_UNKNOWN, 1, 2},
      {"resolution past what the toolkit takes", true, 2, 2, Rgb, 8, false, false, false,
       PNG_RESOLUTION_METER, 0x80000001u, 7},
      {"RGB interlaced", true, 9, 9, Rgb, 8, true},
      {"RGBA interlaced, smaller than the first pass", true, 3, 2, Rgba, 8, true},
      {"grey with alpha", true, 7, 5, GreyAlpha},
      {"grey with alpha interlaced", true, 11, 6, GreyAlpha, 8, true},
      {"palette", true, 7, 3, Palette},
      {"palette with transparent entries", true, 6, 4, Palette, 8, false, true},
      {"palette, indices past its end", true, 9, 4, Palette, 8, false, false, false, -1, 0, 0,
       true},
      {"palette of 1 bit", true, 13, 3, Palette, 1},
      {"palette of 2 bits", true, 9, 3, Palette, 2},
      {"palette of 4 bits with transparent entries", true, 5, 3, Palette, 4, false, true},
      {"palette of 4 bits, indices past its end", true, 5, 3, Palette, 4, false, false, false, -1,
       0, 0, true},
      {"palette of 2 bits interlaced", true, 10, 10, Palette, 2, true},
      {"grey of 1 bit", true, 11, 3, Grey, 1},
      {"grey of 1 bit with a transparent level", true, 11, 3, Grey, 1, false, true},
      {"grey of 2 bits", true, 6, 2, Grey, 2},
      {"grey of 4 bits with a transparent level", true, 6, 2, Grey, 4, false, true},
      {"grey of 4 bits interlaced", true, 9, 7, Grey, 4, true},
      {"grey of 8 bits with a transparent level", true, 6, 2, Grey, 8, false, true},
      {"16-bit RGB", true, 3, 2, Rgb, 16},
      {"16-bit RGB, all the samples' ends", true, 171, 3, Rgb, 16},
      {"16-bit RGBA", true, 5, 4, Rgba, 16},
      {"16-bit RGBA interlaced", true, 9, 10, Rgba, 16, true},
      {"16-bit grey with alpha", true, 3, 2, GreyAlpha, 16},
      // Left to the toolkit.
      {"RGB with a transparent colour", false, 4, 2, Rgb, 8, false, true},
      {"grey of 8 bits", false, 6, 2, Grey},
      {"16-bit grey", false, 3, 2, Grey, 16},
  };
  for (const TPngSpec& spec : specs) {
    SCOPED_TRACE(spec.name);
    const std::string png = MakePng(spec);
    ASSERT_FALSE(png.empty());
    const std::string expected = ThroughTheToolkit(png);
    ASSERT_NE(expected, "(no picture)");
    EXPECT_EQ(bool(DibFromPng(Bytes(png)).Dib), spec.madeHere);
    EXPECT_EQ(ThroughTheMapping(png), expected);
  }
}

// A PNG of the given chunks, each with its length and checksum.
std::string Chunk(const char* type, const std::string& data) {
  std::string chunk;
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(length >> shift);
  chunk += std::string(type, 4) + data;
  const auto crc = static_cast<std::uint32_t>(crc32(
      0, reinterpret_cast<const Bytef*>(chunk.data() + 4), static_cast<uInt>(data.size() + 4)));
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(crc >> shift);
  return chunk;
}

std::string Header(std::uint32_t width, std::uint32_t height, int depth, int colourType) {
  std::string data;
  for (std::uint32_t side : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>(side >> shift);
  data += {static_cast<char>(depth), static_cast<char>(colourType), 0, 0, 0};
  return Chunk("IHDR", data);
}

std::string Deflated(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size,
           reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()));
  out.resize(size);
  return out;
}

TEST(PngToDib, DamagedAndHostileFilesGetTheToolkitsVerdict) {
  const std::string signature = "\x89PNG\r\n\x1a\n";
  const std::string good = MakePng({"RGB", true, 40, 30});
  const std::size_t idat = good.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  std::string badCrc = good;
  badCrc[idat + 6] = static_cast<char>(badCrc[idat + 6] ^ 0x55);
  // Two 2 x 2 RGB rows, unfiltered, and the same with a filter that does not exist.
  const std::string rows = std::string(1, '\0') + std::string(6, 'a') + '\0' + std::string(6, 'b');
  std::string badFilter = rows;
  badFilter[7] = 9;
  const std::string pixels = Deflated(rows);
  const std::string end = Chunk("IEND", "");
  const std::string tiny = Header(2, 2, 8, Rgb);
  const struct {
    const char* name;
    std::string png;
  } cases[] = {
      {"cut inside the pixels", good.substr(0, idat + 20)},
      {"cut before the end chunk", good.substr(0, good.size() - 12)},
      {"cut inside the end chunk's checksum", good.substr(0, good.size() - 2)},
      {"pixels that fail their checksum", badCrc},
      {"no more than a signature", good.substr(0, 8)},
      {"a well-formed small picture", signature + tiny + Chunk("IDAT", pixels) + end},
      {"pixels in two chunks", signature + tiny + Chunk("IDAT", pixels.substr(0, 5)) +
                                   Chunk("IDAT", pixels.substr(5)) + end},
      {"pixels in two chunks apart", signature + tiny + Chunk("IDAT", pixels.substr(0, 5)) +
                                         Chunk("tEXt", std::string("a\0b", 3)) +
                                         Chunk("IDAT", pixels.substr(5)) + end},
      {"a huge declared size over a few bytes",
       signature + Header(30000, 30000, 8, Rgba) + Chunk("IDAT", pixels) + end},
      {"a side past a million pixels", signature + Header(1000001, 1, 8, Rgb) +
                                           Chunk("IDAT", Deflated(std::string(3000004, '\0'))) +
                                           end},
      {"a short pixel stream",
       signature + tiny + Chunk("IDAT", Deflated(rows.substr(0, 10))) + end},
      {"a pixel stream cut short",
       signature + tiny + Chunk("IDAT", pixels.substr(0, pixels.size() - 6)) + end},
      {"more pixels than the size holds",
       signature + tiny + Chunk("IDAT", Deflated(rows + rows)) + end},
      {"bytes after the pixel stream", signature + tiny + Chunk("IDAT", pixels + "xyz") + end},
      {"a filter that does not exist", signature + tiny + Chunk("IDAT", Deflated(badFilter)) + end},
      {"an unknown critical chunk",
       signature + tiny + Chunk("ABCD", "x") + Chunk("IDAT", pixels) + end},
      {"a palette picture without a palette",
       signature + Header(2, 2, 8, Palette) +
           Chunk("IDAT", Deflated(std::string(1, '\0') + "\0\0" + '\0' + "\0\0")) + end},
      {"no pixels", signature + tiny + end},
      {"a chunk longer than the file", signature + tiny + Chunk("IDAT", pixels).substr(0, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ThroughTheMapping(c.png), ThroughTheToolkit(c.png));
  }
  // The small well-formed pictures are ours; every other one is left to the toolkit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool ours = std::string(c.name) == "a well-formed small picture" ||
                      std::string(c.name) == "pixels in two chunks";
    EXPECT_EQ(bool(DibFromPng(Bytes(c.png)).Dib), ours);
  }
}

}  // namespace
}  // namespace kestrix
