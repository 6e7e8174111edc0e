#pragma once
// A PNG made straight into a packed DIB: the whole file is checked chunk by chunk, its pixels
// inflated in one go and unfiltered row by row into the DIB's bottom-up rows, without the toolkit's
// decoder or conversions in between. The kinds it makes come out exactly as the toolkit's decoder
// followed by DibBlockFromImage makes them; the others, and every file it finds fault with, are
// left to the toolkit, whose verdict then stands. Plain C++.
#include <cstdint>
#include <span>

#include "base/MemoryBlock.h"

namespace kestrix {

struct TPngDib {
  THandle Dib;
  // The PNG's own resolution in dots per metre, 0 for an axis it gives none for: the caller
  // fills those in with SetDibResolution, as the toolkit gives such a picture its default.
  std::uint32_t DotsPerMeterX = 0, DotsPerMeterY = 0;
};

// The DIB of `png`, at the depth PngBitsPerPixel gives: RGB (24 bits) and RGB with alpha (32), of
// 8 or 16 bits a sample, grey with alpha (32), palettes of every depth with or without
// transparency, grey of 1, 2 and 4 bits, and 8-bit grey with a transparent level; interlaced or
// not. None for any other kind (8- and 16-bit grey without transparency, RGB with a transparent
// colour), for a picture past the toolkit's size limit, and for any file with a fault. Safe on
// any thread; what it allocates is bounded by the size limit and by what the file's compressed
// bytes can hold.
TPngDib DibFromPng(std::span<const std::uint8_t> png);
// The size of the DIB that DibFromPng makes of `png`, told by its chunks before the pixels alone
// (no checksum, no pixel looked at), so that a writer can keep its place while it is made; 0 for
// a picture it leaves to the toolkit. DibFromPng may still find fault with the rest of the file.
std::uint64_t PngDibSize(std::span<const std::uint8_t> png);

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
