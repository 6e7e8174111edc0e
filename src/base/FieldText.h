#pragma once
// Fixed-width, zero-terminated text fields, and how their bytes are shown.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix {

// The text of a field: its bytes up to the first zero, never beyond the field.
std::string FieldText(const char* field, std::size_t width);
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

// Stores `text` into a field of `width` bytes: at most width-1 bytes, cut on a UTF-8
// character boundary, then zeros to the end of the field.
void SetFieldText(char* field, std::size_t width, std::string_view text);
template <std::size_t N>
void SetFieldText(char (&field)[N], std::string_view text) {
  SetFieldText(field, N, text);
}

// The longest prefix of `text` of at most `maxBytes` bytes that does not end inside a UTF-8
// sequence. Bytes that are not UTF-8 at all count as single characters.
std::string_view CutOnCharBoundary(std::string_view text, std::size_t maxBytes);

// The first part of `text` within `maxBytes` bytes and `maxLines` lines. Where the lines run out
// first it ends before the break after the last line; otherwise it ends on a character boundary
// (as CutOnCharBoundary), never between a CR and its LF. Lines end at LF, CR and CR LF, and at
// U+2029, U+FDD0 and U+FDD1 in UTF-8, which a text page also takes as ends of paragraphs.
std::string_view FirstTextPart(std::string_view text, std::size_t maxBytes, std::size_t maxLines);

bool IsValidUtf8(std::string_view text);
// Length of the UTF-8 sequence starting at text[pos] (1 for ASCII), or 0 when none is well formed
// there (overlong forms, surrogates and code points past U+10FFFF are not).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos);
// The code point a Windows-1252 byte stands for; the five unassigned bytes give C1 controls.
std::uint32_t Windows1252CodePoint(std::uint8_t byte);
// Text from a file as UTF-8: kept when it is valid UTF-8, otherwise decoded as Windows-1252.
std::string DecodeStoredText(std::string_view bytes);

// A name usable as one file name: not empty, not "." or "..", no "/" and no NUL.
bool IsPlainFileName(std::string_view name);

}  // namespace kestrix
