#pragma once
// Packed device-independent bitmaps (header, optional masks, colour table, pixel bits) to QImage.
#include <QImage>

#include <cstdint>
#include <span>

#include "base/MemoryBlock.h"

namespace kestrix {

// The picture of a packed DIB, or a null image when the block holds none: no block, a header
// form or bit depth we do not read, or fewer bytes than the header declares (nothing is read
// past the block).
QImage DibToBitmap(std::span<const std::uint8_t> block);
QImage DibToBitmap(const THandle& block);

}  // namespace kestrix
