#pragma once
// The tables behind CodePages.h, made by scripts/make-code-pages.py.
#include <cstddef>
#include <iterator>

namespace kestrix {

// Bytes 0x80..0xFF of a single-byte code page; U+FFFD where the page assigns nothing.
struct TSingleByteTable {
  int CodePage;
  const char16_t* UpperHalf;  // 128 entries
};

// A two-byte code page: Singles gives bytes 0x80..0xFF taken alone (U+FFFD for a lead byte or
// an unassigned one); Pairs gives a lead byte 0x81..0xFE with a trail byte 0x40..0xFE, row by
// row (126 rows of 191), 0 where the pair means nothing.
struct TDoubleByteTable {
  int CodePage;
  const char16_t* Singles;  // 128 entries
  const char16_t* Pairs;
};

inline constexpr int DoubleByteLeadFirst = 0x81, DoubleByteLeadLast = 0xFE;
inline constexpr int DoubleByteTrailFirst = 0x40, DoubleByteTrailLast = 0xFE;
inline constexpr int DoubleByteRow = DoubleByteTrailLast - DoubleByteTrailFirst + 1;

extern const TSingleByteTable SingleByteTables[];
extern const std::size_t SingleByteTableCount;
extern const TDoubleByteTable DoubleByteTables[];
extern const std::size_t DoubleByteTableCount;

}  // namespace kestrix
