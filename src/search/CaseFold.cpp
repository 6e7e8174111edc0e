#include "search/CaseFold.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "search/SearchTables.h"
#include "search/UnicodeText.h"

namespace kestrix {

namespace {

constexpr std::uint64_t HighBits = 0x8080808080808080ull;
constexpr std::uint64_t EachByte(std::uint8_t value) { return 0x0101010101010101ull * value; }

// Eight ASCII bytes at once: 'A'...'Z' get the 0x20 bit. No byte carries into the next, since
// none exceeds 0x7F.
std::uint64_t LowerAscii8(std::uint64_t eight) {
  const std::uint64_t atLeastA = eight + EachByte(0x80 - 'A');
  const std::uint64_t aboveZ = eight + EachByte(0x80 - 'Z' - 1);
  return eight | (((atLeastA & ~aboveZ) & HighBits) >> 2);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Folding never makes more than three bytes of one.
constexpr std::size_t MaxGrowth = 3;
// Text is folded and searched in pieces of this many bytes.
constexpr std::size_t PieceSize = 64 * 1024;

// Folds `text` into `out`, which has room for MaxGrowth bytes per byte of it; returns the bytes
// written.
std::size_t FoldInto(char* out, std::string_view text) {
  char* const start = out;
  std::size_t pos = 0;
  const std::size_t size = text.size();
  while (pos < size) {
    if (pos + 8 <= size) {
      std::uint64_t eight;
      std::memcpy(&eight, text.data() + pos, 8);
      if ((eight & HighBits) == 0) {
        eight = LowerAscii8(eight);
        std::memcpy(out, &eight, 8);
        out += 8;
        pos += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      *out++ = LowerAscii(text[pos++]);
      continue;
    }
    char32_t folded[3];
    const std::size_t count = FoldCodePoint(NextCodePoint(text, pos), folded);
    for (std::size_t i = 0; i < count; ++i) out += WriteUtf8(out, folded[i]);
  }
  return static_cast<std::size_t>(out - start);
}

// The end of a piece starting at `pos`: PieceSize bytes on, moved back to a character's start.
std::size_t PieceEnd(std::string_view text, std::size_t pos) {
  std::size_t end = std::min(text.size(), pos + PieceSize);
  while (end < text.size() && end > pos && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return end == pos ? text.size() : end;
}

// The byte offset in `text` of the character whose folding covers folded offset `target`.
std::size_t OriginalOffset(std::string_view text, std::size_t target) {
  std::size_t folded = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    char32_t codes[3];
    const std::size_t count = FoldCodePoint(NextCodePoint(text, pos), codes);
    char bytes[4];
    for (std::size_t i = 0; i < count; ++i) folded += WriteUtf8(bytes, codes[i]);
    if (folded > target) return start;
  }
  return text.size();
}

}  // namespace

std::size_t FoldCodePoint(char32_t code, char32_t out[3]) {
  if (code < 0x80) {
    out[0] = code >= 'A' && code <= 'Z' ? code + 32 : code;
    return 1;
  }
  const TCaseFold* end = CaseFolds + CaseFoldCount;
  const TCaseFold* found =
      std::lower_bound(CaseFolds, end, code,
                       [](const TCaseFold& fold, char32_t value) { return fold.From < value; });
  if (found == end || found->From != code) {
    out[0] = code;
    return 1;
  }
  std::size_t count = 0;
  for (char32_t to : found->To)
    if (to) out[count++] = to;
  return count;
}

void AppendFolded(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.resize(start + text.size() * MaxGrowth);
  out.resize(start + FoldInto(out.data() + start, text));
}

std::string FoldCase(std::string_view text) {
  std::string folded;
  AppendFolded(folded, text);
  return folded;
}

std::size_t FindFolded(std::string_view text, std::string_view foldedNeedle, std::string& scratch) {
  if (foldedNeedle.empty()) return 0;
  scratch.clear();
  std::size_t searched = 0;  // folded bytes already searched through
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = PieceEnd(text, pos);
    AppendFolded(scratch, text.substr(pos, end - pos));
    pos = end;
    // A match may begin in the folded bytes before this piece.
    const std::size_t from =
        searched >= foldedNeedle.size() - 1 ? searched - (foldedNeedle.size() - 1) : 0;
    if (scratch.size() - from >= foldedNeedle.size()) {
      const void* found = memmem(scratch.data() + from, scratch.size() - from, foldedNeedle.data(),
                                 foldedNeedle.size());
      if (found)
        return OriginalOffset(
            text, static_cast<std::size_t>(static_cast<const char*>(found) - scratch.data()));
    }
    searched = scratch.size();
  }
  return std::string_view::npos;
}

}  // namespace kestrix
