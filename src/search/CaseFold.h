#pragma once
// Unicode full case folding (the C and F mappings): text compared without regard to case, so
// that "STRASSE" and "straße", or "Ä" and "ä", fold to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix {

// The full case folding of one code point: writes one to three code points to `out` and returns
// how many.
std::size_t FoldCodePoint(char32_t code, char32_t out[3]);

// Folds the character at text[pos] (moving pos past it) into `out`, which has room for twelve
// bytes; returns the bytes written. A byte that starts no UTF-8 sequence is taken alone and folds
// as U+FFFD, with `valid` set to false.
std::size_t FoldNextCharacter(std::string_view text, std::size_t& pos, char* out, bool& valid);

// For each code point below U+0800, 1 when its folding holds an ASCII character ("ss" of "ß")
// and the code point is not ASCII itself, else 0.
const std::uint8_t* TwoByteFoldsWithAscii();

// Appends the folded form of UTF-8 `text` to `out`. Bytes that are not UTF-8 fold as U+FFFD.
void AppendFolded(std::string& out, std::string_view text);
std::string FoldCase(std::string_view text);

// Where folded `needle` first occurs in `text` when `text` is folded too: the byte offset in
// `text` of the character whose folding holds the match's start, or npos. `scratch` is working
// space the caller may keep between calls. An empty needle matches at 0. The text is folded a
// piece at a time, so a match near its start is found without folding the rest.
std::size_t FindFolded(std::string_view text, std::string_view foldedNeedle, std::string& scratch);
// The same, also telling whether `text` is all UTF-8: what its search went through, or, after a
// match, the whole text. When it is not, the offset means nothing.
std::size_t FindFolded(std::string_view text, std::string_view foldedNeedle, std::string& scratch,
                       bool& valid);

}  // namespace kestrix
