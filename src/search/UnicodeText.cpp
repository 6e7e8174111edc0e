#include "search/UnicodeText.h"

#include "base/FieldText.h"
#include "search/ByteSource.h"

#include <algorithm>

#include <cstdint>

namespace kestrix {

namespace {
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
}  // namespace

std::size_t WriteUtf8(char* out, char32_t code) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = ReplacementCharacter;
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

void AppendUtf8(std::string& out, char32_t code) {
  char bytes[4];
  out.append(bytes, WriteUtf8(bytes, code));
}

char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
  const std::size_t length = Utf8SequenceLength(text, pos);
  if (length == 0) {
    ++pos;
    return ReplacementCharacter;
  }
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  char32_t code = length == 1 ? byte(pos) : byte(pos) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (byte(pos + i) & 0x3F);
  pos += length;
  return code;
}

std::string Utf16ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  const auto unit = [&](std::size_t i) -> char32_t {
    return static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1])
                                                          << 8;
  };
  std::size_t i = 0;
  for (; i < units; ++i) {
    const char32_t code = unit(i);
    if (code == 0) return out;
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
        unit(i + 1) <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((code - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, code);  // a lone surrogate comes out as U+FFFD
    }
  }
  if (bytes.size() % 2) AppendUtf8(out, ReplacementCharacter);
  return out;
}

std::size_t AdvanceCodePoints(std::string_view text, std::size_t pos, std::size_t count) {
  for (; count > 0 && pos < text.size(); --count) NextCodePoint(text, pos);
  return pos;
}

std::size_t BackCodePoints(std::string_view text, std::size_t pos, std::size_t count) {
  for (; count > 0 && pos > 0; --count) {
    --pos;
    // At most three continuation bytes belong to one character.
    for (int back = 0; back < 3 && pos > 0 && IsContinuation(static_cast<unsigned char>(text[pos]));
         ++back)
      --pos;
  }
  return pos;
}

}  // namespace kestrix

namespace kestrix {

namespace {
std::size_t SequenceLength(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}
}  // namespace

bool TUtf8Check::Add(std::string_view piece) {
  std::size_t start = 0;
  if (!carry_.empty()) {
    const std::size_t whole = SequenceLength(static_cast<unsigned char>(carry_[0]));
    start = std::min(whole - carry_.size(), piece.size());
    carry_.append(piece.substr(0, start));
    if (carry_.size() < whole) return true;
    if (!IsValidUtf8(carry_)) return false;
    carry_.clear();
  }
  // A sequence the piece ends inside waits for the next piece.
  std::size_t end = piece.size();
  for (std::size_t back = 1; back <= 3 && back <= end - start; ++back) {
    const auto c = static_cast<unsigned char>(piece[end - back]);
    if ((c & 0xC0) == 0x80) continue;
    if (c >= 0xC0 && SequenceLength(c) > back) end -= back;
    break;
  }
  if (!IsValidUtf8(piece.substr(start, end - start))) return false;
  carry_.assign(piece.substr(end));
  return true;
}

}  // namespace kestrix
