#include "search/CaseFold.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/FieldText.h"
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

// Folding never makes more than three bytes of one; the folding buffer has Slack bytes more, so
// that sixteen bytes can be written where fewer are kept.
constexpr std::size_t MaxGrowth = 3;
constexpr std::size_t Slack = 16;
// Text is folded and searched in pieces of this many bytes.
constexpr std::size_t PieceSize = 64 * 1024;

// The folding of U+0080 ... U+07FF (Latin, Greek, Cyrillic and more), the characters of two
// UTF-8 bytes, where most text that is not ASCII lies, as UTF-8 bytes.
struct TTwoByteFolds {
  struct TEntry {
    char Bytes[8];  // at most six used: three code points of two bytes
    std::uint8_t Length;
  };
  TEntry To[0x800];
  TTwoByteFolds() {
    for (char32_t code = 0x80; code < 0x800; ++code) {
      char32_t folded[3];
      const std::size_t count = FoldCodePoint(code, folded);
      TEntry& entry = To[code];
      std::memset(entry.Bytes, 0, sizeof entry.Bytes);
      std::size_t length = 0;
      for (std::size_t i = 0; i < count; ++i) length += WriteUtf8(entry.Bytes + length, folded[i]);
      entry.Length = static_cast<std::uint8_t>(length);
    }
  }
};
const TTwoByteFolds& TwoByteFolds() {
  static const TTwoByteFolds folds;
  return folds;
}

// Folds `text` into `out`, which has room for MaxGrowth bytes per byte of it and Slack more;
// returns the bytes written. `valid` becomes false at a byte that starts no UTF-8 sequence.
std::size_t FoldInto(char* out, std::string_view text, bool& valid) {
  const TTwoByteFolds& twoByte = TwoByteFolds();
  char* const start = out;
  std::size_t pos = 0;
  const std::size_t size = text.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  while (pos < size) {
#ifdef __SSE2__
    // Sixteen bytes at once: those from 'A' to 'Z' get the 0x20 bit, and the ASCII ones before
    // the first that is not ASCII are kept (the rest of the sixteen is written over next).
    while (pos + 16 <= size) {
      const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
      const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(sixteen, _mm_set1_epi8('A' - 1)),
                                          _mm_cmplt_epi8(sixteen, _mm_set1_epi8('Z' + 1)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                       _mm_or_si128(sixteen, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
      const int high = _mm_movemask_epi8(sixteen);
      if (high != 0) {
        const auto ascii = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(high)));
        out += ascii;
        pos += ascii;
        break;
      }
      out += 16;
      pos += 16;
    }
#endif
    if (pos + 8 <= size) {
      std::uint64_t eight;
      std::memcpy(&eight, bytes + pos, 8);
      if ((eight & HighBits) == 0) {
        eight = LowerAscii8(eight);
        std::memcpy(out, &eight, 8);
        out += 8;
        pos += 8;
        continue;
      }
    }
    if (pos >= size) break;
    const unsigned char lead = bytes[pos];
    if (lead < 0x80) {
      *out++ = LowerAscii(static_cast<char>(lead));
      ++pos;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF && pos + 1 < size && (bytes[pos + 1] & 0xC0) == 0x80) {
      const auto& entry = twoByte.To[(char32_t{lead} & 0x1F) << 6 | (bytes[pos + 1] & 0x3F)];
      std::memcpy(out, entry.Bytes, sizeof entry.Bytes);
      out += entry.Length;
      pos += 2;
      continue;
    }
    const std::size_t before = pos;
    const char32_t code = NextCodePoint(text, pos);
    if (code == ReplacementCharacter && pos == before + 1) valid = false;
    char32_t folded[3];
    const std::size_t count = FoldCodePoint(code, folded);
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

const std::uint8_t* TwoByteFoldsWithAscii() {
  static const std::vector<std::uint8_t> withAscii = [] {
    std::vector<std::uint8_t> table(0x800);
    for (char32_t c = 0x80; c < 0x800; ++c) {
      const auto& entry = TwoByteFolds().To[c];
      for (std::size_t i = 0; i < entry.Length; ++i)
        if (static_cast<unsigned char>(entry.Bytes[i]) < 0x80) table[c] = 1;
    }
    return table;
  }();
  return withAscii.data();
}

std::size_t FoldNextCharacter(std::string_view text, std::size_t& pos, char* out, bool& valid) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char lead = bytes[pos];
  if (lead < 0x80) {
    *out = LowerAscii(static_cast<char>(lead));
    ++pos;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF && pos + 1 < text.size() && (bytes[pos + 1] & 0xC0) == 0x80) {
    const auto& entry = TwoByteFolds().To[(char32_t{lead} & 0x1F) << 6 | (bytes[pos + 1] & 0x3F)];
    std::memcpy(out, entry.Bytes, entry.Length);
    pos += 2;
    return entry.Length;
  }
  const std::size_t before = pos;
  const char32_t code = NextCodePoint(text, pos);
  if (code == ReplacementCharacter && pos == before + 1) valid = false;
  char32_t folded[3];
  const std::size_t count = FoldCodePoint(code, folded);
  std::size_t length = 0;
  for (std::size_t i = 0; i < count; ++i) length += WriteUtf8(out + length, folded[i]);
  return length;
}

void AppendFolded(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.resize(start + text.size() * MaxGrowth + Slack);
  bool valid = true;
  out.resize(start + FoldInto(out.data() + start, text, valid));
}

std::string FoldCase(std::string_view text) {
  std::string folded;
  AppendFolded(folded, text);
  return folded;
}

std::size_t FindFolded(std::string_view text, std::string_view foldedNeedle, std::string& scratch) {
  bool valid = true;
  return FindFolded(text, foldedNeedle, scratch, valid);
}

std::size_t FindFolded(std::string_view text, std::string_view foldedNeedle, std::string& scratch,
                       bool& valid) {
  valid = true;
  if (foldedNeedle.empty()) return 0;
  // `scratch` only grows: its bytes are written before they are read, and a string that grows
  // fills its new bytes with zeros, which for every clipboard again would cost as much as folding.
  std::size_t used = 0;      // folded bytes in scratch
  std::size_t searched = 0;  // folded bytes already searched through
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = PieceEnd(text, pos);
    const std::size_t room = used + (end - pos) * MaxGrowth + Slack;
    if (scratch.size() < room) scratch.resize(std::max(room, scratch.size() * 2));
    used += FoldInto(scratch.data() + used, text.substr(pos, end - pos), valid);
    pos = end;
    // A match may begin in the folded bytes before this piece.
    const std::size_t from =
        searched >= foldedNeedle.size() - 1 ? searched - (foldedNeedle.size() - 1) : 0;
    if (used - from >= foldedNeedle.size()) {
      const void* found =
          memmem(scratch.data() + from, used - from, foldedNeedle.data(), foldedNeedle.size());
      if (found) {
        valid = valid && IsValidUtf8(text.substr(pos));
        return OriginalOffset(
            text, static_cast<std::size_t>(static_cast<const char*>(found) - scratch.data()));
      }
    }
    searched = used;
  }
  return std::string_view::npos;
}

}  // namespace kestrix
