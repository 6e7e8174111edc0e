#include "search/FoldedScanner.h"

#include <algorithm>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/FieldText.h"
#include "search/CaseFold.h"
#include "search/FindClipboards.h"
#include "search/UnicodeText.h"

namespace kestrix {

namespace {

// Text is looked at in batches of at least this many bytes (HTML and RTF come in short runs).
constexpr std::size_t Batch = 4 * 1024;
// Bytes kept before the next one looked at: room for the 20 characters a snippet shows before its
// match, whatever their length, and a character's start.
constexpr std::size_t KeptBefore = 128;
constexpr std::size_t SnippetLead = 20;
constexpr std::size_t SnippetLength = 60;

char LowerAscii(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

std::size_t Utf8Length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

#ifdef __SSE2__
// Of the sixteen bytes at `sixteen` (the byte after them readable too), the bits of the first
// bytes of characters of two bytes whose folding holds nothing ASCII: no match of a needle that
// begins with ASCII begins there, and they are UTF-8 as they stand, so they need no look at all.
unsigned PlainTwoByteCharacters(const unsigned char* sixteen) {
  const auto load = [](const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  const auto is = [](__m128i v, unsigned char byte) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(byte)));
  };
  const __m128i v = load(sixteen);
  const __m128i next = load(sixteen + 1);
  // Leads C2 ... DF and continuations 80 ... BF, compared as signed bytes.
  const __m128i leads =
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-63)), _mm_cmplt_epi8(v, _mm_set1_epi8(-32)));
  const __m128i pairs = _mm_and_si128(leads, _mm_cmplt_epi8(next, _mm_set1_epi8(-64)));
  // The five that fold to ASCII: U+00DF, U+0130, U+0149, U+017F, U+01F0.
  const __m128i toAscii = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(is(v, 0xC3), is(next, 0x9F)),
                   _mm_and_si128(is(v, 0xC4), is(next, 0xB0))),
      _mm_or_si128(_mm_and_si128(is(v, 0xC5), _mm_or_si128(is(next, 0x89), is(next, 0xBF))),
                   _mm_and_si128(is(v, 0xC7), is(next, 0xB0))));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(toAscii, pairs)));
}
#endif

}  // namespace

void TFoldedScanner::Start(std::string_view foldedNeedle, bool stopAtBadUtf8) {
  needle_ = foldedNeedle;
  stopAtBadUtf8_ = stopAtBadUtf8;
  text_.clear();
  scanned_ = covered_ = 0;
  matchAt_ = std::string::npos;
  matched_ = badUtf8_ = false;
  snippet_.clear();
}

void TFoldedScanner::Add(std::string_view bytes) {
  if (Done()) return;
  text_.append(bytes);
  if (matchAt_ != std::string::npos)
    CompleteSnippet(false);
  else if (text_.size() - scanned_ >= Batch + 4 * needle_.size())
    Scan(false);
}

void TFoldedScanner::Finish() {
  if (!Done()) Scan(true);
}

// Whether the needle begins at the folded bytes `firstFolded` of the character that ends at
// `charEnd` and goes on in the folding of the text after it.
bool TFoldedScanner::MatchesAt(std::size_t charEnd, const char* firstFolded,
                               std::size_t firstLength) const {
  const std::size_t n = needle_.size();
  std::size_t j = std::min(firstLength, n);
  if (firstFolded != needle_.data() && std::memcmp(firstFolded, needle_.data(), j) != 0)
    return false;
  std::size_t i = charEnd;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  while (j < n) {
    if (i >= text_.size()) return false;
    if (bytes[i] < 0x80) {
      if (LowerAscii(bytes[i]) != needle_[j]) return false;
      ++i;
      ++j;
      continue;
    }
    char folded[12];
    bool valid = true;
    const std::size_t length = FoldNextCharacter(text_, i, folded, valid);
    const std::size_t compared = std::min(length, n - j);
    if (std::memcmp(folded, needle_.data() + j, compared) != 0) return false;
    j += compared;
  }
  return true;
}

bool TFoldedScanner::TryCandidate(std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text_[pos]);
  if (lead < 0x80) return MatchesAt(pos + 1, needle_.data(), 1);  // the scan matched its case
  std::size_t next = pos;
  bool valid = true;
  char folded[12];
  const std::size_t length = FoldNextCharacter(text_, next, folded, valid);
  covered_ = next;
  if (!valid && stopAtBadUtf8_) {
    badUtf8_ = true;
    return false;
  }
  // A match may begin at any character of this one's folding ("s" in "ß").
  for (std::size_t at = 0; at < length; at += Utf8Length(static_cast<unsigned char>(folded[at])))
    if (folded[at] == needle_[0] && MatchesAt(next, folded + at, length - at)) return true;
  return false;
}

void TFoldedScanner::Scan(bool final) {
  if (matchAt_ != std::string::npos) {
    CompleteSnippet(final);
    return;
  }
  // A match starting before `limit` lies whole in what is kept: a character is at most four
  // bytes and gives at least one folded byte.
  const std::size_t lookahead = 4 * needle_.size() + 4;
  const std::size_t limit =
      final ? text_.size() : (text_.size() > lookahead ? text_.size() - lookahead : 0);
  const auto first = static_cast<unsigned char>(needle_[0]);
  const bool asciiFirst = first < 0x80;
  const char lower = static_cast<char>(first);
  const char upper = static_cast<char>(first >= 'a' && first <= 'z' ? first - 32 : first);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  const std::uint8_t* const withAscii = TwoByteFoldsWithAscii();
  const auto isCandidate = [&](unsigned char byte) {
    return byte >= 0x80 || (asciiFirst && (byte == static_cast<unsigned char>(lower) ||
                                           byte == static_cast<unsigned char>(upper)));
  };
#ifdef __SSE2__
  const __m128i lowers = _mm_set1_epi8(lower);
  const __m128i uppers = _mm_set1_epi8(upper);
#endif
  std::size_t pos = std::max(scanned_, covered_);
  while (pos < limit) {
    // The bytes of the next sixteen where a match may begin (and the rest of the characters
    // that are not ASCII, passed over below).
    unsigned mask = 0;
    const std::size_t base = pos;
    std::size_t coveredAfter = 0;
    if (pos + 16 <= limit) {
#ifdef __SSE2__
      const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
      const auto high = static_cast<unsigned>(_mm_movemask_epi8(sixteen));
      if (!asciiFirst) {
        mask = high;
      } else {
        mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(sixteen, lowers), _mm_cmpeq_epi8(sixteen, uppers))));
        if (high != 0) {
          const unsigned plain = PlainTwoByteCharacters(bytes + pos);
          mask |= high & ~((plain | plain << 1) & 0xFFFFu);
          // A character whose second byte begins the next sixteen is read: after this sixteen's
          // candidates, which lie before it.
          if (plain & 0x8000u) coveredAfter = pos + 17;
        }
      }
#else
      for (unsigned i = 0; i < 16; ++i) mask |= isCandidate(bytes[pos + i]) ? 1u << i : 0u;
#endif
      pos += 16;
    } else {
      for (unsigned i = 0; pos < limit; ++i, ++pos) mask |= isCandidate(bytes[pos]) ? 1u << i : 0u;
    }
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(mask));
      if (at < covered_) continue;  // inside a character already read
      // Most characters that are not ASCII have two bytes, and only a few of those fold to
      // ASCII: the others cannot begin a match of a needle that begins with ASCII.
      if (asciiFirst && bytes[at] >= 0xC2 && bytes[at] <= 0xDF && (bytes[at + 1] & 0xC0) == 0x80 &&
          !withAscii[(bytes[at] & 0x1Fu) << 6 | (bytes[at + 1] & 0x3Fu)]) {
        covered_ = at + 2;
        continue;
      }
      if (TryCandidate(at)) {
        matchAt_ = at;
        scanned_ = at;
        CompleteSnippet(final);
        return;
      }
      if (badUtf8_) return;
    }
    covered_ = std::max(covered_, coveredAfter);
  }
  scanned_ = pos;
  // What lies before the snippet's lead is never looked at again.
  if (scanned_ > KeptBefore) {
    std::size_t cut = scanned_ - KeptBefore;
    while (cut < scanned_ && (bytes[cut] & 0xC0) == 0x80) ++cut;
    text_.erase(0, cut);
    scanned_ -= cut;
    covered_ = covered_ > cut ? covered_ - cut : 0;
  }
}

bool TFoldedScanner::CompleteSnippet(bool final) {
  const std::size_t start = BackCodePoints(text_, matchAt_, SnippetLead);
  const std::size_t end = AdvanceCodePoints(text_, start, SnippetLength);
  if (end >= text_.size() && !final) return false;  // more of the snippet may come
  // The bytes before the match were read as UTF-8 on the way; those it shows must be too.
  if (stopAtBadUtf8_ && !IsValidUtf8(std::string_view(text_).substr(matchAt_, end - matchAt_))) {
    badUtf8_ = true;
    return false;
  }
  snippet_ = MakeSnippet(text_, matchAt_);
  matched_ = true;
  return true;
}

}  // namespace kestrix
