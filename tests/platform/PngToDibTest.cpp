// A PNG made into a DIB row by row gives the very bytes that the toolkit's decoder followed by
// DibFromImage gives, resolution included; kinds it does not make, and damaged files, are left
// to the toolkit, whose verdict the mapping keeps.
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>
#include <png.h>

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
  int width = 5, height = 3;
  int colourType = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  bool interlaced = false;
  bool transparentColour = false;
  bool gamma = false;
  int resolutionUnit = -1;  // -1: no pHYs
  png_uint_32 resolutionX = 0, resolutionY = 0;
};

void Append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}
void NoFlush(png_structp) {}

bool Write(png_structp png, png_infop info, const TPngSpec& spec, std::string& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width),
               static_cast<png_uint_32>(spec.height), spec.depth, spec.colourType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[4] = {{10, 20, 30}, {200, 100, 50}, {0, 255, 0}, {255, 255, 255}};
  if (spec.colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 4);
  if (spec.transparentColour) {
    png_color_16 colour{};
    colour.red = colour.green = colour.blue = colour.gray = 3;
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  if (spec.gamma) png_set_gAMA(png, info, 1 / 2.2);
  if (spec.resolutionUnit >= 0)
    png_set_pHYs(png, info, spec.resolutionX, spec.resolutionY, spec.resolutionUnit);
  png_write_info(png, info);
  const int channels = png_get_channels(png, info);
  const int bytesPerSample = spec.depth == 16 ? 2 : 1;
  std::string row(static_cast<std::size_t>(spec.width * channels * bytesPerSample), '\0');
  const int passes = spec.interlaced ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < spec.height; ++y) {
      for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<char>(spec.colourType == PNG_COLOR_TYPE_PALETTE ? (i + y) % 4
                                                                             : 37 * i + 91 * y);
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

// What the toolkit makes of the PNG: its decoder, then DibFromImage at the PNG's own depth.
std::string ThroughTheToolkit(const std::string& png) {
  const QByteArray bytes(png.data(), static_cast<qsizetype>(png.size()));
  const QImage image = QImage::fromData(bytes);
  if (image.isNull()) return "(no picture)";
  return DibFromImage(
      image, PngBitsPerPixel({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}));
}

std::string DibOf(const std::vector<TFormatData>& formats) {
  for (const TFormatData& f : formats)
    if (f.Format == CF_DIB) return std::string(f.Data.Bytes().begin(), f.Data.Bytes().end());
  return "(no picture)";
}

TEST(PngToDib, EveryKindComesOutAsTheToolkitMakesIt) {
  const TPngSpec specs[] = {
      // Made row by row.
      {"RGB, odd width so rows are padded", 5, 3},
      {"RGBA", 4, 4, PNG_COLOR_TYPE_RGB_ALPHA},
      {"RGB with gamma, which changes no pixel", 3, 2, PNG_COLOR_TYPE_RGB, 8, false, false, true},
      {"resolution in dots per metre", 3, 3, PNG_COLOR_TYPE_RGB, 8, false, false, false,
       PNG_RESOLUTION_METER, 2835, 5905},
      {"resolution in no unit: the default", 3, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, false,
       PNG_RESOLUTION_UNKNOWN, 1, 2},
      {"resolution past what the toolkit takes", 2, 2, PNG_COLOR_TYPE_RGB, 8, false, false, false,
       PNG_RESOLUTION_METER, 0x80000001u, 7},
      // Left to the toolkit.
      {"transparent colour", 4, 2, PNG_COLOR_TYPE_RGB, 8, false, true},
      {"interlaced", 9, 9, PNG_COLOR_TYPE_RGB, 8, true},
      {"16 bits", 3, 2, PNG_COLOR_TYPE_RGB, 16},
      {"grey", 6, 2, PNG_COLOR_TYPE_GRAY},
      {"palette", 7, 3, PNG_COLOR_TYPE_PALETTE},
  };
  int madeHere = 0;
  for (const TPngSpec& spec : specs) {
    SCOPED_TRACE(spec.name);
    const std::string png = MakePng(spec);
    ASSERT_FALSE(png.empty());
    const std::string expected = ThroughTheToolkit(png);
    ASSERT_NE(expected, "(no picture)");
    if (DibFromPng({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}).Dib) ++madeHere;

    QMimeData mime;
    mime.setData("image/png", QByteArray(png.data(), static_cast<qsizetype>(png.size())));
    EXPECT_EQ(DibOf(FormatsFromMime(mime, ProcessFormatRegistry())), expected);

    // The same through targets read from the selection, with the picture made ahead as it came.
    std::vector<TSelectionTarget> targets;
    targets.push_back(
        {"image/png", TSpillBuffer::Of(std::vector<std::uint8_t>(png.begin(), png.end()))});
    TPicturePreparer preparer({"text/plain", "image/png"});
    preparer.Piece("image/png", targets[0].Data.Memory());
    TPreparedPicture prepared = preparer.Finish(targets);
    EXPECT_EQ(prepared.Target, "image/png");
    EXPECT_EQ(
        DibOf(FormatsFromTargets(std::move(targets), ProcessFormatRegistry(), std::move(prepared))),
        expected);
  }
  EXPECT_EQ(madeHere, 6) << "the common kinds are made row by row";
}

TEST(PngToDib, DamagedFilesGetTheToolkitsVerdict) {
  const std::string good = MakePng({"RGB", 40, 30});
  const std::size_t idat = good.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  std::string badCrc = good;
  badCrc[idat + 6] = static_cast<char>(badCrc[idat + 6] ^ 0x55);
  const struct {
    const char* name;
    std::string png;
  } cases[] = {
      {"cut inside the pixels", good.substr(0, idat + 20)},
      {"cut before the end chunk", good.substr(0, good.size() - 12)},
      {"cut inside the end chunk's checksum", good.substr(0, good.size() - 2)},
      {"pixels that fail their checksum", badCrc},
      {"no more than a signature", good.substr(0, 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData mime;
    mime.setData("image/png", QByteArray(c.png.data(), static_cast<qsizetype>(c.png.size())));
    EXPECT_EQ(DibOf(FormatsFromMime(mime, ProcessFormatRegistry())), ThroughTheToolkit(c.png));
  }
}

// The DIB made from the PNG's pieces as they arrive, or none.
std::string BuiltInPieces(const std::string& png, std::size_t pieceSize) {
  TPngDibBuilder builder;
  for (std::size_t at = 0; at < png.size(); at += pieceSize)
    builder.Feed({reinterpret_cast<const std::uint8_t*>(png.data()) + at,
                  std::min(pieceSize, png.size() - at)});
  TPngDib made = builder.Finish();
  if (!made.Dib) return "(none)";
  return std::string(made.Dib.Bytes().begin(), made.Dib.Bytes().end());
}

TEST(PngToDib, PiecesAsTheyArriveGiveTheSameDibAsTheWholeFile) {
  const std::string png = MakePng({"RGBA with a resolution", 33, 17, PNG_COLOR_TYPE_RGB_ALPHA, 8,
                                   false, false, true, PNG_RESOLUTION_METER, 3000, 4000});
  const TPngDib whole = DibFromPng({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
  ASSERT_TRUE(whole.Dib);
  const std::string expected(whole.Dib.Bytes().begin(), whole.Dib.Bytes().end());
  for (std::size_t pieceSize : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, png.size()})
    EXPECT_EQ(BuiltInPieces(png, pieceSize), expected) << pieceSize << "-byte pieces";
  // Bytes after the end chunk are not read, by the toolkit's decoder either.
  EXPECT_EQ(BuiltInPieces(png + "trailing bytes", 5), expected);

  // Anything short of a whole picture, or a kind left to the toolkit, gives none.
  EXPECT_EQ(BuiltInPieces(png.substr(0, png.size() - 12), 64), "(none)") << "no end chunk";
  EXPECT_EQ(BuiltInPieces(png.substr(0, png.size() / 2), 64), "(none)") << "half the pixels";
  EXPECT_EQ(BuiltInPieces(MakePng({"interlaced", 9, 9, PNG_COLOR_TYPE_RGB, 8, true}), 64),
            "(none)");
  EXPECT_EQ(BuiltInPieces("not a picture at all", 4), "(none)");
}

}  // namespace
}  // namespace kestrix
