#include "base/FieldText.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kestrix {

std::string FieldText(const char* field, std::size_t width) {
  const void* zero = std::memchr(field, 0, width);
  std::size_t length = zero ? static_cast<const char*>(zero) - field : width;
  return std::string(field, length);
}

std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(pos);
  std::size_t length;
  std::uint32_t min;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    min = 0x10000;
  } else
    return 0;
  if (pos + length > text.size()) return 0;
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

namespace {

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Windows-1252 bytes 0x80 ... 0x9F; the five unassigned ones map to the C1 controls.
constexpr std::uint16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

std::string_view CutOnCharBoundary(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t pos = 0;
  while (pos < maxBytes) {
    std::size_t length = Utf8SequenceLength(text, pos);
    if (length == 0) length = 1;
    if (pos + length > maxBytes) break;
    pos += length;
  }
  return text.substr(0, pos);
}

std::string_view FirstTextPart(std::string_view text, std::size_t maxBytes, std::size_t maxLines) {
  if (maxLines == 0) return {};
  const std::size_t end = std::min(text.size(), maxBytes);
  std::size_t lines = 1;
  for (std::size_t pos = 0; pos < end; ++pos) {
    std::size_t breakLength = 0;
    switch (text[pos]) {
      case '\n': breakLength = 1; break;
      case '\r': breakLength = pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1; break;
      case '\xE2': breakLength = text.substr(pos, 3) == "\xE2\x80\xA9" ? 3 : 0; break;
      case '\xEF': {
        const std::string_view three = text.substr(pos, 3);
        breakLength = three == "\xEF\xB7\x90" || three == "\xEF\xB7\x91" ? 3 : 0;
        break;
      }
      default: break;
    }
    if (breakLength == 0) continue;
    if (lines == maxLines) return text.substr(0, pos);
    ++lines;
    pos += breakLength - 1;
  }
  if (text.size() <= maxBytes) return text;
  std::size_t cut = CutOnCharBoundary(text, maxBytes).size();
  // text[cut] exists: the text is longer than the cut.
  if (cut > 0 && text[cut - 1] == '\r' && text[cut] == '\n') --cut;
  return text.substr(0, cut);
}

void SetFieldText(char* field, std::size_t width, std::string_view text) {
  if (width == 0) return;
  std::string_view kept = CutOnCharBoundary(text.substr(0, text.find('\0')), width - 1);
  std::memset(field, 0, width);
  std::memcpy(field, kept.data(), kept.size());
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // Runs of ASCII, the bulk of most text, are checked eight bytes at a time.
    if (pos + 8 <= text.size()) {
      std::uint64_t eight;
      std::memcpy(&eight, text.data() + pos, 8);
      const std::uint64_t high = eight & 0x8080808080808080ull;
      if (high == 0) {
        pos += 8;
        continue;
      }
      // Straight to the first byte that is not ASCII (the lowest address is the lowest byte).
      if constexpr (std::endian::native == std::endian::little)
        pos += static_cast<std::size_t>(std::countr_zero(high)) / 8;
    }
    // Characters of two bytes, the most common beyond ASCII, need no decoding to be known good.
    const auto lead = static_cast<std::uint8_t>(text[pos]);
    if (lead >= 0xC2 && lead <= 0xDF && pos + 1 < text.size() &&
        (static_cast<std::uint8_t>(text[pos + 1]) & 0xC0) == 0x80) {
      pos += 2;
      continue;
    }
    std::size_t length = Utf8SequenceLength(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::uint32_t Windows1252CodePoint(std::uint8_t byte) {
  return byte >= 0x80 && byte < 0xA0 ? Cp1252High[byte - 0x80] : byte;
}

std::string DecodeStoredText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<std::uint8_t>(c);
    AppendUtf8(out, Windows1252CodePoint(b));
  }
  return out;
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace kestrix
