// Fuzz target of the decoder that makes a captured PNG's DIB: whatever the bytes, it ends, stays
// within its buffers, and a DIB it makes is whole: a header that describes the block's length.
#include <libdeflate.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/linux/PngToDib.h"

namespace {

// The bytes with every chunk's checksum made right, so that changed bytes reach the pixels.
std::vector<std::uint8_t> WithChecksums(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> png(data, data + size);
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
                                 std::uint32_t{png[at + 2]} << 8 | png[at + 3];
    if (length > png.size() - at - 12) break;
    const std::uint32_t crc = libdeflate_crc32(0, png.data() + at + 4, std::size_t{length} + 4);
    for (int i = 0; i < 4; ++i)
      png[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at += std::size_t{length} + 12;
  }
  return png;
}

void Check(std::span<const std::uint8_t> png) {
  using namespace kestrix;
  const TPngDib made = DibFromPng(png);
  if (!made.Dib) return;
  const std::uint8_t* dib = made.Dib.Data();
  auto le32 = [&](int at) {
    return std::uint32_t{dib[at]} | std::uint32_t{dib[at + 1]} << 8 |
           std::uint32_t{dib[at + 2]} << 16 | std::uint32_t{dib[at + 3]} << 24;
  };
  if (made.Dib.Size() < 40 || le32(0) != 40) std::abort();
  const int bits = dib[14];
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) std::abort();
  const std::uint32_t colours = le32(32);
  if (colours > 256 || (bits > 8 && colours != 0)) std::abort();
  const std::uint64_t pixels = std::uint64_t{DibStride(le32(4), bits)} * le32(8);
  if (le32(20) != pixels || made.Dib.Size() != 40 + 4 * std::uint64_t{colours} + pixels)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check({data, size});
  const std::vector<std::uint8_t> fixed = WithChecksums(data, size);
  Check(fixed);
  return 0;
}
