#include "platform/linux/PngToDib.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kestrix {

namespace {

// The toolkit's decoder refuses a side past a million pixels.
constexpr std::uint32_t MaxSide = 1000000;
// Pictures past this many bytes of 32-bit pixels are left to the toolkit, whose own size limit
// then decides as before.
constexpr std::uint64_t MaxPixelBytes = 128ull << 20;
// Deflate makes at most 258 bytes of 2 bits; a file whose pixels claim more than that of its
// compressed bytes is damaged, and nothing is allocated for it.
constexpr std::uint64_t MaxInflateRatio = 1032;

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void PutLe32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

enum TColourType { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, RgbAlpha = 6 };

int ChannelsOf(int colourType) {
  switch (colourType) {
    case Rgb: return 3;
    case GreyAlpha: return 2;
    case RgbAlpha: return 4;
    default: return 1;
  }
}

bool ValidDepth(int colourType, int depth) {
  switch (colourType) {
    case Grey: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case Palette: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case Rgb:
    case GreyAlpha:
    case RgbAlpha: return depth == 8 || depth == 16;
    default: return false;
  }
}

// What the chunks say, with views of the file's bytes.
struct TPngLayout {
  std::uint32_t width = 0, height = 0;
  int depth = 0, colourType = 0;
  bool interlaced = false;
  std::span<const std::uint8_t> palette;       // PLTE
  std::span<const std::uint8_t> transparency;  // tRNS
  bool transparent = false;
  std::uint32_t dotsPerMeterX = 0, dotsPerMeterY = 0;
  std::vector<std::span<const std::uint8_t>> pixels;  // the IDAT chunks' data
  std::uint64_t pixelBytes = 0;
};

bool IsChunk(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Walks the chunks to the end chunk, checking each one's checksum. Anything out of the ordinary,
// even what the toolkit's decoder would let pass, is refused: the toolkit then decides. With
// `headOnly`, the walk ends at the first pixel chunk and no checksum is checked: what the chunks
// before the pixels tell, for a look that must cost next to nothing.
bool ReadChunks(std::span<const std::uint8_t> png, TPngLayout& layout, bool headOnly = false) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0) return false;
  std::size_t at = 8;
  bool header = false, pixelsEnded = false, resolution = false;
  for (;;) {
    if (png.size() - at < 12) return false;
    const std::uint32_t length = Be32(png.data() + at);
    if (length > 0x7FFFFFFF || length > png.size() - at - 12) return false;
    const std::uint8_t* type = png.data() + at + 4;
    const std::uint8_t* data = type + 4;
    for (int i = 0; i < 4; ++i)
      if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) return false;
    if (!headOnly && libdeflate_crc32(0, type, std::size_t{length} + 4) != Be32(data + length))
      return false;
    at += std::size_t{length} + 12;

    if (!header) {
      if (!IsChunk(type, "IHDR") || length != 13) return false;
      layout.width = Be32(data);
      layout.height = Be32(data + 4);
      layout.depth = data[8];
      layout.colourType = data[9];
      layout.interlaced = data[12] == 1;
      if (layout.width == 0 || layout.height == 0 || layout.width > MaxSide ||
          layout.height > MaxSide || !ValidDepth(layout.colourType, layout.depth) ||
          data[10] != 0 || data[11] != 0 || data[12] > 1)
        return false;
      header = true;
      continue;
    }
    const bool before = layout.pixels.empty();
    if (IsChunk(type, "IDAT")) {
      if (pixelsEnded || (layout.colourType == Palette && layout.palette.empty())) return false;
      if (headOnly) return true;
      layout.pixels.emplace_back(data, length);
      layout.pixelBytes += length;
      continue;
    }
    if (!before) pixelsEnded = true;
    if (IsChunk(type, "IEND")) return length == 0 && !before;
    if (IsChunk(type, "PLTE")) {
      if (!before || !layout.palette.empty() || layout.transparent ||
          (layout.colourType != Palette && layout.colourType != Rgb &&
           layout.colourType != RgbAlpha) ||
          length == 0 || length % 3 != 0 || length / 3 > 256 ||
          (layout.colourType == Palette && length / 3 > (1u << layout.depth)))
        return false;
      layout.palette = {data, length};
    } else if (IsChunk(type, "tRNS")) {
      if (!before || layout.transparent) return false;
      if (layout.colourType == Palette) {
        if (layout.palette.empty() || length == 0 || length > layout.palette.size() / 3)
          return false;
      } else if (layout.colourType == Grey) {
        if (length != 2 || (layout.depth < 16 && (data[0] << 8 | data[1]) >> layout.depth != 0))
          return false;
      } else if (layout.colourType != Rgb || length != 6) {
        return false;
      }
      layout.transparency = {data, length};
      layout.transparent = true;
    } else if (IsChunk(type, "pHYs")) {
      if (!before || resolution || length != 9) return false;
      resolution = true;
      if (data[8] == 1) {  // dots per metre
        layout.dotsPerMeterX = Be32(data);
        layout.dotsPerMeterY = Be32(data + 4);
      }
    } else if (!(type[0] & 0x20)) {
      return false;  // another critical chunk, or a second header
    }
  }
}

// The DIB a kind of PNG becomes, as the toolkit decodes it and DibBlockFromImage writes it.
enum class TDibKind {
  Bgr,         // 8-bit RGB: 24 bits
  Bgra,        // 8-bit RGB with alpha: 32 bits
  GreyBgra,    // 8-bit grey with alpha: 32 bits
  Indexed,     // palettes, and grey of up to 4 bits or with a transparent level: a colour table
  Unsupported  // left to the toolkit
};

TDibKind KindOf(const TPngLayout& layout) {
  switch (layout.colourType) {
    case Rgb: return layout.transparent ? TDibKind::Unsupported : TDibKind::Bgr;
    case RgbAlpha: return TDibKind::Bgra;
    case GreyAlpha: return TDibKind::GreyBgra;
    case Palette:
      // The toolkit gives a one-bit picture two colours whatever its palette holds.
      return layout.depth != 1 || layout.palette.size() == 6 ? TDibKind::Indexed
                                                             : TDibKind::Unsupported;
    case Grey:
      return layout.depth < 8 || (layout.depth == 8 && layout.transparent) ? TDibKind::Indexed
                                                                           : TDibKind::Unsupported;
    default: return TDibKind::Unsupported;
  }
}

// The colour table of an indexed kind, as the DIB holds it (blue, green, red, zero), and the
// index each PNG sample becomes.
struct TColourTable {
  std::vector<std::uint8_t> entries;
  std::uint8_t indexOf[256] = {};
};

TColourTable TableOf(const TPngLayout& layout) {
  TColourTable table;
  auto add = [&](int red, int green, int blue) {
    table.entries.insert(table.entries.end(),
                         {static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green),
                          static_cast<std::uint8_t>(red), 0});
  };
  if (layout.colourType == Palette) {
    const std::size_t count = layout.palette.size() / 3;
    for (std::size_t i = 0; i < count; ++i)
      add(layout.palette[3 * i], layout.palette[3 * i + 1], layout.palette[3 * i + 2]);
    // An index past the palette shows its first colour.
    for (std::size_t i = 0; i < 256; ++i)
      table.indexOf[i] = static_cast<std::uint8_t>(i < count ? i : 0);
  } else if (layout.depth == 1) {
    // White first, and the samples turned over to match.
    add(255, 255, 255);
    add(0, 0, 0);
    table.indexOf[0] = 1;
  } else {
    const int levels = 1 << layout.depth;
    for (int i = 0; i < levels; ++i) {
      const int level = i * 255 / (levels - 1);
      add(level, level, level);
      table.indexOf[i] = static_cast<std::uint8_t>(i);
    }
    // The transparent level is transparent black, and a DIB has no alpha.
    if (layout.transparent) {
      const int level = layout.transparency[0] << 8 | layout.transparency[1];
      std::memset(table.entries.data() + 4 * level, 0, 3);
    }
  }
  return table;
}

int DibBitsOf(const TPngLayout& layout, TDibKind kind) {
  switch (kind) {
    case TDibKind::Bgr: return 24;
    case TDibKind::Bgra:
    case TDibKind::GreyBgra: return 32;
    default: return layout.depth == 1 ? 1 : layout.depth <= 4 ? 4 : 8;
  }
}

std::uint64_t RowBytes(std::uint64_t width, const TPngLayout& layout) {
  return (width * static_cast<std::uint64_t>(ChannelsOf(layout.colourType) * layout.depth) + 7) / 8;
}

// The seven passes of an interlaced picture: first column and row, and the steps between.
struct TPass {
  std::uint32_t x, y, dx, dy;
};
constexpr TPass Adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr TPass Whole = {0, 0, 1, 1};

std::uint32_t Across(std::uint32_t size, std::uint32_t first, std::uint32_t step) {
  return size > first ? (size - first + step - 1) / step : 0;
}

std::uint64_t InflatedBytes(const TPngLayout& layout) {
  std::uint64_t total = 0;
  for (const TPass& pass :
       layout.interlaced ? std::span<const TPass>(Adam7) : std::span<const TPass>(&Whole, 1)) {
    const std::uint32_t width = Across(layout.width, pass.x, pass.dx);
    const std::uint32_t height = Across(layout.height, pass.y, pass.dy);
    if (width && height) total += height * (RowBytes(width, layout) + 1);
  }
  return total;
}

// Undoes a row's filter in place; `previous` is the row above, unfiltered (zeros for the first).
bool Unfilter(int filter, std::uint8_t* row, const std::uint8_t* previous, std::size_t length,
              std::size_t step) {
  switch (filter) {
    case 0: return true;
    case 1:
      for (std::size_t i = step; i < length; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - step]);
      return true;
    case 2:
      for (std::size_t i = 0; i < length; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + previous[i]);
      return true;
    case 3:
      for (std::size_t i = 0; i < step && i < length; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + (previous[i] >> 1));
      for (std::size_t i = step; i < length; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - step] + previous[i]) >> 1));
      return true;
    case 4:
      for (std::size_t i = 0; i < step && i < length; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + previous[i]);
      for (std::size_t i = step; i < length; ++i) {
        const int a = row[i - step], b = previous[i], c = previous[i - step];
        const int p = b - c, q = a - c;
        const int pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = p + q < 0 ? -(p + q) : p + q;
        const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        row[i] = static_cast<std::uint8_t>(row[i] + predicted);
      }
      return true;
    default: return false;
  }
}

// Unfilters every row of one pass, in place: rows of `length` bytes, each after its filter byte.
bool UnfilterPass(std::uint8_t* rows, std::uint32_t height, std::size_t length, std::size_t step,
                  std::vector<std::uint8_t>& zeros) {
  zeros.assign(length, 0);
  const std::uint8_t* previous = zeros.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = rows + std::size_t{y} * (length + 1);
    if (!Unfilter(row[0], row + 1, previous, length, step)) return false;
    previous = row + 1;
  }
  return true;
}

unsigned SampleAt(const std::uint8_t* row, std::size_t i, int depth) {
  if (depth == 8) return row[i];
  const std::size_t bit = i * static_cast<std::size_t>(depth);
  return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
}

// A 16-bit sample as the toolkit makes it 8 bits: rounded to the nearest.
std::uint8_t Sample8(const std::uint8_t* sample) {
  return static_cast<std::uint8_t>(((sample[0] << 8 | sample[1]) + 128) / 257);
}

// A row of 16-bit samples as the DIB's 24 or 32 bits (blue, green, red, and alpha).
void ConvertWideRow(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, TDibKind kind) {
  for (std::uint32_t x = 0; x < width; ++x) {
    if (kind == TDibKind::GreyBgra) {
      out[0] = out[1] = out[2] = Sample8(in);
      out[3] = Sample8(in + 2);
      in += 4;
      out += 4;
      continue;
    }
    out[0] = Sample8(in + 4);
    out[1] = Sample8(in + 2);
    out[2] = Sample8(in);
    if (kind == TDibKind::Bgra) {
      out[3] = Sample8(in + 6);
      in += 8;
      out += 4;
    } else {
      in += 6;
      out += 3;
    }
  }
}

// Writes one unfiltered PNG row (top-down) as the DIB's row.
void ConvertRow(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, TDibKind kind,
                int depth, int bits, const TColourTable& table) {
  if (depth == 16 && kind != TDibKind::Indexed) return ConvertWideRow(in, out, width, kind);
  switch (kind) {
    case TDibKind::Bgr:
      for (std::uint32_t x = 0; x < width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
      break;
    case TDibKind::Bgra:
      for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = in[3];
      }
      break;
    case TDibKind::GreyBgra:
      for (std::uint32_t x = 0; x < width; ++x, in += 2, out += 4) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = in[1];
      }
      break;
    case TDibKind::Indexed:
      if (bits == 8) {
        for (std::uint32_t x = 0; x < width; ++x) out[x] = table.indexOf[SampleAt(in, x, depth)];
      } else {
        const unsigned perByte = 8 / static_cast<unsigned>(bits);
        for (std::uint32_t x = 0; x < width; ++x) {
          const unsigned shift = 8 - static_cast<unsigned>(bits) * (x % perByte + 1);
          out[x / perByte] = static_cast<std::uint8_t>(
              out[x / perByte] | table.indexOf[SampleAt(in, x, depth)] << shift);
        }
      }
      break;
    case TDibKind::Unsupported: break;
  }
}

// Places the pixels of an interlaced picture's pass in the picture's rows.
void Scatter(const std::uint8_t* rows, const TPass& pass, std::uint32_t width, std::uint32_t height,
             const TPngLayout& layout, std::uint8_t* image, std::size_t imageRow) {
  const std::size_t length = RowBytes(width, layout);
  const int depth = layout.depth;
  const std::size_t pixel = static_cast<std::size_t>(ChannelsOf(layout.colourType) * depth / 8);
  for (std::uint32_t j = 0; j < height; ++j) {
    const std::uint8_t* in = rows + std::size_t{j} * (length + 1) + 1;
    std::uint8_t* out = image + (pass.y + std::size_t{j} * pass.dy) * imageRow;
    for (std::uint32_t i = 0; i < width; ++i) {
      const std::size_t x = pass.x + std::size_t{i} * pass.dx;
      if (depth >= 8) {
        std::memcpy(out + x * pixel, in + i * pixel, pixel);
      } else {
        const std::size_t bit = x * static_cast<std::size_t>(depth);
        out[bit / 8] = static_cast<std::uint8_t>(out[bit / 8] | SampleAt(in, i, depth)
                                                                    << (8 - depth - bit % 8));
      }
    }
  }
}

struct TDecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Inflates the pixel data into `out`, which must come out exactly full.
bool Inflate(const TPngLayout& layout, std::uint8_t* out, std::size_t size) {
  std::unique_ptr<libdeflate_decompressor, TDecompressorFree> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) return false;
  std::vector<std::uint8_t> joined;
  std::span<const std::uint8_t> in = layout.pixels.front();
  if (layout.pixels.size() > 1) {
    joined.reserve(layout.pixelBytes);
    for (std::span<const std::uint8_t> piece : layout.pixels)
      joined.insert(joined.end(), piece.begin(), piece.end());
    in = joined;
  }
  std::size_t read = 0, made = 0;
  return libdeflate_zlib_decompress_ex(decompressor.get(), in.data(), in.size(), out, size, &read,
                                       &made) == LIBDEFLATE_SUCCESS &&
         read == in.size() && made == size;
}

// The DIB of an 8-bit RGB or RGBA picture that is not interlaced, made in the block its pixels
// are inflated into: a large picture then costs its PNG and its DIB, and no third copy. The rows
// are unfiltered where they came, moved to the DIB's row length, then swapped end for end with
// their colours turned into the DIB's order.
bool MakeInPlace(const TPngLayout& layout, TDibKind kind, std::uint64_t inflated,
                 std::vector<std::uint8_t>& dib) {
  const std::uint32_t height = layout.height;
  const std::size_t length = RowBytes(layout.width, layout);
  const std::size_t step = kind == TDibKind::Bgr ? 3 : 4;
  const std::size_t stride = DibStride(layout.width, kind == TDibKind::Bgr ? 24 : 32);
  const std::size_t size = 40 + stride * height;
  std::vector<std::uint8_t> zeros, row(length);
  try {
    dib.resize(std::max<std::uint64_t>(size, inflated));
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::uint8_t* base = dib.data();
  if (!Inflate(layout, base, inflated)) return false;
  if (!UnfilterPass(base, height, length, step, zeros)) return false;

  // Row y moves from just after its filter byte to 40 + y * stride. The distance grows or shrinks
  // steadily with y: rows that move down go first, lowest first, then rows that move up, highest
  // first, so that no row is written over before it has moved.
  auto from = [&](std::size_t y) { return y * (length + 1) + 1; };
  auto to = [&](std::size_t y) { return 40 + y * stride; };
  for (std::size_t y = 0; y < height; ++y)
    if (to(y) < from(y)) std::memmove(base + to(y), base + from(y), length);
  for (std::size_t y = height; y-- > 0;)
    if (to(y) > from(y)) std::memmove(base + to(y), base + from(y), length);

  // The DIB's rows go bottom-up.
  TColourTable none;
  for (std::size_t top = 0, bottom = height - 1; top <= bottom; ++top, --bottom) {
    std::memcpy(row.data(), base + to(top), length);
    if (top != bottom)
      ConvertRow(base + to(bottom), base + to(top), layout.width, kind, 8, 0, none);
    ConvertRow(row.data(), base + to(bottom), layout.width, kind, 8, 0, none);
    if (bottom == 0) break;
  }
  if (stride > length)
    for (std::size_t y = 0; y < height; ++y) std::memset(base + to(y) + length, 0, stride - length);
  std::memset(base, 0, 40);
  dib.resize(size);
  return true;
}

}  // namespace

namespace {

// Whether DibFromPng makes the DIB of a picture laid out so, as far as the layout tells.
bool MadeHere(const TPngLayout& layout, TDibKind kind) {
  // The toolkit's picture of 16-bit samples takes twice the bytes, and its size limit with it.
  return kind != TDibKind::Unsupported &&
         std::uint64_t{layout.width} * layout.height * (layout.depth == 16 ? 8 : 4) <=
             MaxPixelBytes;
}

}  // namespace

std::uint64_t PngDibSize(std::span<const std::uint8_t> png) {
  TPngLayout layout;
  if (!ReadChunks(png, layout, true)) return 0;
  const TDibKind kind = KindOf(layout);
  if (!MadeHere(layout, kind)) return 0;
  const int bits = DibBitsOf(layout, kind);
  const std::size_t colours =
      kind == TDibKind::Indexed ? TableOf(layout).entries.size() : std::size_t{0};
  return 40 + colours + std::uint64_t{DibStride(layout.width, bits)} * layout.height;
}

TPngDib DibFromPng(std::span<const std::uint8_t> png) {
  TPngLayout layout;
  if (!ReadChunks(png, layout)) return {};
  const TDibKind kind = KindOf(layout);
  if (!MadeHere(layout, kind)) return {};
  const std::uint64_t inflated = InflatedBytes(layout);
  if (inflated > layout.pixelBytes * MaxInflateRatio + 64) return {};

  if (!layout.interlaced && layout.depth == 8 &&
      (kind == TDibKind::Bgr || kind == TDibKind::Bgra)) {
    std::vector<std::uint8_t> dib;
    if (!MakeInPlace(layout, kind, inflated, dib)) return {};
    WriteDibHeader(dib.data(), layout.width, layout.height, DibBitsOf(layout, kind), 0, 0, 0);
    TPngDib made;
    made.Dib = THandle::Adopt(std::move(dib));
    made.DotsPerMeterX = layout.dotsPerMeterX;
    made.DotsPerMeterY = layout.dotsPerMeterY;
    return made;
  }

  const int bits = DibBitsOf(layout, kind);
  const TColourTable table =
      kind == TDibKind::Indexed ? TColourTable(TableOf(layout)) : TColourTable();
  const std::uint32_t stride = DibStride(layout.width, bits);
  const std::size_t pixelsAt = 40 + table.entries.size();
  std::vector<std::uint8_t> filtered;
  std::vector<std::uint8_t> dib;
  try {
    filtered.resize(inflated);
    dib.resize(pixelsAt + std::size_t{stride} * layout.height);
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (!Inflate(layout, filtered.data(), filtered.size())) return {};

  const std::size_t length = RowBytes(layout.width, layout);
  const std::size_t step = std::max<std::size_t>(
      1, static_cast<std::size_t>(ChannelsOf(layout.colourType) * layout.depth / 8));
  std::vector<std::uint8_t> zeros;
  // Each row's start in the unfiltered picture, and the distance from one to the next.
  const std::uint8_t* first = nullptr;
  std::size_t rowDistance = 0;
  std::vector<std::uint8_t> image;
  if (!layout.interlaced) {
    if (!UnfilterPass(filtered.data(), layout.height, length, step, zeros)) return {};
    first = filtered.data() + 1;
    rowDistance = length + 1;
  } else {
    try {
      image.resize(length * layout.height);
    } catch (const std::bad_alloc&) {
      return {};
    }
    std::uint8_t* rows = filtered.data();
    for (const TPass& pass : Adam7) {
      const std::uint32_t width = Across(layout.width, pass.x, pass.dx);
      const std::uint32_t height = Across(layout.height, pass.y, pass.dy);
      if (!width || !height) continue;
      const std::size_t passLength = RowBytes(width, layout);
      if (!UnfilterPass(rows, height, passLength, step, zeros)) return {};
      Scatter(rows, pass, width, height, layout, image.data(), length);
      rows += std::size_t{height} * (passLength + 1);
    }
    first = image.data();
    rowDistance = length;
  }

  std::uint8_t* out = dib.data();
  WriteDibHeader(out, layout.width, layout.height, bits, 0, 0,
                 static_cast<std::uint32_t>(table.entries.size() / 4));
  if (!table.entries.empty()) std::memcpy(out + 40, table.entries.data(), table.entries.size());
  for (std::uint32_t y = 0; y < layout.height; ++y)
    ConvertRow(first + std::size_t{y} * rowDistance,
               out + pixelsAt + std::size_t{stride} * (layout.height - 1 - y), layout.width, kind,
               layout.depth, bits, table);

  TPngDib made;
  made.Dib = THandle::Adopt(std::move(dib));
  made.DotsPerMeterX = layout.dotsPerMeterX;
  made.DotsPerMeterY = layout.dotsPerMeterY;
  return made;
}

void WriteDibHeader(std::uint8_t* out, std::uint32_t width, std::uint32_t height, int bits,
                    int dotsPerMeterX, int dotsPerMeterY, std::uint32_t colours) {
  PutLe32(out, 40);
  PutLe32(out + 4, width);
  PutLe32(out + 8, height);
  out[12] = 1;  // planes
  out[14] = static_cast<std::uint8_t>(bits);
  // 16: uncompressed
  PutLe32(out + 20, DibStride(width, bits) * height);
  PutLe32(out + 24, static_cast<std::uint32_t>(dotsPerMeterX > 0 ? dotsPerMeterX : 3780));
  PutLe32(out + 28, static_cast<std::uint32_t>(dotsPerMeterY > 0 ? dotsPerMeterY : 3780));
  PutLe32(out + 32, colours);
}

void SetDibResolution(THandle& dib, int dotsPerMeterX, int dotsPerMeterY) {
  if (dib.Size() < 40) return;
  PutLe32(dib.Data() + 24, static_cast<std::uint32_t>(dotsPerMeterX > 0 ? dotsPerMeterX : 3780));
  PutLe32(dib.Data() + 28, static_cast<std::uint32_t>(dotsPerMeterY > 0 ? dotsPerMeterY : 3780));
}

}  // namespace kestrix
