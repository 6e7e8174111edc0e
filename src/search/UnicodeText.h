#pragma once
// Code points in and out of UTF-8, and the other encodings clipboards store text in.
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrix {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

// Writes the UTF-8 form of `code` (U+FFFD for a surrogate or a number beyond Unicode) to `out`,
// which has room for four bytes; returns the bytes written.
std::size_t WriteUtf8(char* out, char32_t code);
void AppendUtf8(std::string& out, char32_t code);

// The code point at text[pos], with pos moved past it. A byte that starts no well-formed
// sequence is taken alone, as U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);

// UTF-16 (little-endian) up to its first zero unit, as UTF-8; an unpaired surrogate and an odd
// last byte become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes);

// The byte offset after `count` code points from `pos` on (at most text.size()).
std::size_t AdvanceCodePoints(std::string_view text, std::size_t pos, std::size_t count);
// The byte offset `count` code points before `pos` (at least 0).
std::size_t BackCodePoints(std::string_view text, std::size_t pos, std::size_t count);

}  // namespace kestrix
