#include "store/ClipDescription.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/FieldText.h"

namespace kestrix {

namespace {

// The length of the UTF-8 sequence at `at`, or 1 for a byte that does not begin one.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  auto byte = static_cast<unsigned char>(text[at]);
  std::size_t length = byte >= 0xF0 && byte <= 0xF4  ? 4
                       : byte >= 0xE0                ? 3
                       : byte >= 0xC2 && byte < 0xE0 ? 2
                                                     : 1;
  if (length == 1 || at + length > text.size()) return 1;
  if (!IsValidUtf8(text.substr(at, length))) return 1;
  return length;
}

}  // namespace

std::string TextPreview(std::string_view block) {
  // The text ends at its first zero. No sequence runs across a zero, so the walk stops there
  // rather than searching a large block for it first.
  std::string preview;
  std::size_t characters = 0;
  for (std::size_t at = 0;
       at < block.size() && block[at] != '\0' && characters < TextPreviewLength;) {
    std::size_t length = SequenceLength(block, at);
    if (length > 1 || static_cast<unsigned char>(block[at]) >= 31) {
      preview.append(block.substr(at, length));
      ++characters;
    }
    at += length;
  }
  return preview;
}

std::string PictureDescription(std::string_view dib) {
  if (dib.size() < 16) return {};
  std::int32_t width, height;
  std::uint16_t bits;
  std::memcpy(&width, dib.data() + 4, 4);
  std::memcpy(&height, dib.data() + 8, 4);
  std::memcpy(&bits, dib.data() + 14, 2);
  char text[48];
  std::snprintf(text, sizeof text, "%dx%dx%d", static_cast<int>(width), static_cast<int>(height),
                static_cast<int>(bits));
  return text;
}

}  // namespace kestrix
