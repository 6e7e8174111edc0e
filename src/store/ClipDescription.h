#pragma once
// The description a captured or edited clipboard gets from its text or picture block.
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrix {

inline constexpr std::size_t TextPreviewLength = 132;

// The description made from a text block: its characters up to the first zero byte (never past
// the block), without the bytes below 31, at most 132 characters. A UTF-8 sequence counts as one
// character and is never cut; other bytes count one each.
std::string TextPreview(std::string_view block);
// "%dx%dx%d": width, height and bits per pixel from a DIB's information header; empty when the
// block is too short to hold them.
std::string PictureDescription(std::string_view dib);

}  // namespace kestrix
