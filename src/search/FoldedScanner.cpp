#include "search/FoldedScanner.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KESTRIX_SCAN_AVX2 1
#endif

#include "base/FieldText.h"
#include "search/CaseFold.h"
#include "search/FindClipboards.h"
#include "search/SearchTables.h"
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
// Bytes looked at together, one bit each.
constexpr std::size_t BlockSize = 64;

char LowerAscii(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

std::size_t Utf8Length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bytes of a block, a bit per byte (bit 0 the first) for those that pass a test. Bytes are
// compared as signed: 0x80 ... 0xFF are -128 ... -1.
#ifdef __SSE2__
class TBlockBytes {
 public:
  explicit TBlockBytes(const unsigned char* block)
      : v0_(Load(block)), v1_(Load(block + 16)), v2_(Load(block + 32)), v3_(Load(block + 48)) {}
  std::uint64_t High() const {
    return Bits([](__m128i v) { return v; });
  }
  std::uint64_t Equal(unsigned char byte) const {
    const __m128i b = _mm_set1_epi8(static_cast<char>(byte));
    return Bits([b](__m128i v) { return _mm_cmpeq_epi8(v, b); });
  }
  std::uint64_t EqualEither(unsigned char one, unsigned char other) const {
    const __m128i a = _mm_set1_epi8(static_cast<char>(one));
    const __m128i b = _mm_set1_epi8(static_cast<char>(other));
    return Bits(
        [a, b](__m128i v) { return _mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)); });
  }
  std::uint64_t EqualAny(const unsigned char* bytes, std::size_t count) const {
    return Bits([=](__m128i v) {
      __m128i any = _mm_setzero_si128();
      for (std::size_t i = 0; i < count; ++i)
        any = _mm_or_si128(any, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(bytes[i]))));
      return any;
    });
  }
  std::uint64_t Below(signed char value) const {
    const __m128i b = _mm_set1_epi8(value);
    return Bits([b](__m128i v) { return _mm_cmplt_epi8(v, b); });
  }
  std::uint64_t Above(signed char value) const {
    const __m128i b = _mm_set1_epi8(value);
    return Bits([b](__m128i v) { return _mm_cmpgt_epi8(v, b); });
  }

 private:
  static __m128i Load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  static std::uint64_t Mask(__m128i v) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
  }
  template <class TTest>
  std::uint64_t Bits(TTest test) const {
    return Mask(test(v0_)) | Mask(test(v1_)) << 16 | Mask(test(v2_)) << 32 | Mask(test(v3_)) << 48;
  }
  __m128i v0_, v1_, v2_, v3_;
};
#else
class TBlockBytes {
 public:
  explicit TBlockBytes(const unsigned char* block) : bytes_(block) {}
  std::uint64_t High() const {
    return Bits([](unsigned char c) { return c >= 0x80; });
  }
  std::uint64_t Equal(unsigned char byte) const {
    return Bits([byte](unsigned char c) { return c == byte; });
  }
  std::uint64_t EqualEither(unsigned char one, unsigned char other) const {
    return Bits([=](unsigned char c) { return c == one || c == other; });
  }
  std::uint64_t EqualAny(const unsigned char* bytes, std::size_t count) const {
    return Bits(
        [=](unsigned char c) { return std::find(bytes, bytes + count, c) != bytes + count; });
  }
  std::uint64_t Below(signed char value) const {
    return Bits([value](unsigned char c) { return static_cast<signed char>(c) < value; });
  }
  std::uint64_t Above(signed char value) const {
    return Bits([value](unsigned char c) { return static_cast<signed char>(c) > value; });
  }

 private:
  template <class TTest>
  std::uint64_t Bits(TTest test) const {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < BlockSize; ++i) bits |= std::uint64_t{test(bytes_[i])} << i;
    return bits;
  }
  const unsigned char* bytes_;
};
#endif

std::atomic<bool> wideBlocksAllowed{true};

// A byte as the signed value the block compares it as.
constexpr signed char Signed(unsigned byte) { return static_cast<signed char>(byte - 256); }

}  // namespace

void TFoldedScanner::AllowWideBlocks(bool allow) {
  wideBlocksAllowed.store(allow, std::memory_order_relaxed);
}

void TFoldedScanner::Start(std::string_view foldedNeedle, bool stopAtBadUtf8) {
  needle_ = foldedNeedle;
  stopAtBadUtf8_ = stopAtBadUtf8;
  text_.clear();
  scanned_ = covered_ = 0;
  owed_ = 0;
  lastByte_ = 0;
  matchAt_ = std::string::npos;
  matched_ = badUtf8_ = false;
  snippet_.clear();
  Prepare();
}

// The bytes that begin a character whose folding holds the needle's first character: that
// character in either case, and the first bytes of those that fold to something holding it
// (KELVIN SIGN for "k", "ß" and LATIN SMALL LIGATURE ST for "s" ...).
void TFoldedScanner::Prepare() {
  std::size_t end = 0;
  const char32_t first = needle_.empty() ? ReplacementCharacter : NextCodePoint(needle_, end);
  const std::string_view firstBytes = needle_.substr(0, end);
  if (begins_.First == firstBytes && !begins_.TwoByte.empty()) return;  // kept from the last text
  TBeginnings& begins = begins_;
  begins = TBeginnings();
  begins.First.assign(firstBytes);
  const auto foldsToFirst = [first](char32_t code) {
    char32_t folded[3];
    const std::size_t count = FoldCodePoint(code, folded);
    return std::find(folded, folded + count, first) != folded + count;
  };
  bool leads[256] = {};
  begins.TwoByte.assign(0x800, 0);
  if (first < 0x80) {
    begins.Ascii[begins.AsciiCount++] = static_cast<unsigned char>(first);
    if (first >= 'a' && first <= 'z')
      begins.Ascii[begins.AsciiCount++] = static_cast<unsigned char>(first - 32);
  } else if (foldsToFirst(first)) {
    char bytes[4];
    WriteUtf8(bytes, first);
    leads[static_cast<unsigned char>(bytes[0])] = true;
    if (first < 0x800) begins.TwoByte[first] = 1;
  }
  // Every other character whose folding holds it is one that folding changes.
  for (std::size_t i = 0; i < CaseFoldCount; ++i) {
    const TCaseFold& fold = CaseFolds[i];
    if (std::find(std::begin(fold.To), std::end(fold.To), first) == std::end(fold.To)) continue;
    char bytes[4];
    WriteUtf8(bytes, fold.From);
    leads[static_cast<unsigned char>(bytes[0])] = true;
    if (fold.From < 0x800) begins.TwoByte[fold.From] = 1;
  }
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    if (!leads[byte]) continue;
    if (begins.LeadCount == TBeginnings::MaxLeads) {
      begins.AnyHigh = true;
      break;
    }
    begins.Leads[begins.LeadCount++] = static_cast<unsigned char>(byte);
  }
  begins.AnyHigh = begins.AnyHigh || first == ReplacementCharacter;
  if (first < 0x80) {
    for (std::size_t j = 1; j <= 2 && j < needle_.size(); ++j) {
      const auto next = static_cast<unsigned char>(needle_[j]);
      if (next >= 0x80) break;
      begins.Then[j - 1][0] = next;
      begins.Then[j - 1][1] =
          next >= 'a' && next <= 'z' ? static_cast<unsigned char>(next - 32) : next;
      begins.ThenCount = j;
    }
  }
}

// Of the ASCII candidates `hits` of a block, those the bytes after may go on from: the next
// bytes, while they are ASCII, must be the needle's (`then`, one mask per byte of the needle after
// the first). A byte past the block, or after one that is not ASCII, may be anything.
std::uint64_t TFoldedScanner::GoingOn(std::uint64_t hits, std::uint64_t high,
                                      const std::uint64_t* then) const {
  std::uint64_t open = 0;
  for (std::size_t j = 1; j <= begins_.ThenCount; ++j) {
    open |= high >> j | ~(~std::uint64_t{0} >> j);
    hits &= then[j - 1] >> j | open;
  }
  return hits;
}

// Where in the block a match may begin, and, when the text is to be UTF-8, where it is not: a
// sequence cut short or too long, a byte that starts none, and the sequences UTF-8 forbids
// (overlong, surrogates, beyond U+10FFFF). An error is marked at most three bytes after the start
// of the character that is not UTF-8, and never before it.
TFoldedScanner::TBlock TFoldedScanner::Look(const unsigned char* bytes) {
  const TBlockBytes block(bytes);
  const TBeginnings& begins = begins_;
  TBlock found;
  if (begins.AsciiCount != 0)
    found.Candidates = block.EqualEither(begins.Ascii[0], begins.Ascii[begins.AsciiCount - 1]);
  const std::uint64_t high = block.High();
  if (high == 0) {
    // Owed continuation bytes are missing.
    found.Errors = owed_;
    owed_ = 0;
    lastByte_ = 0;
    return found;
  }
  if (begins.AnyHigh)
    found.Candidates |= high;
  else if (begins.LeadCount != 0)
    found.Candidates |= block.EqualAny(begins.Leads, begins.LeadCount);
  if (!stopAtBadUtf8_) return found;

  const std::uint64_t continuation = block.Below(Signed(0xC0));  // 80 ... BF
  const std::uint64_t fromC2 = high & block.Above(Signed(0xC1));
  const std::uint64_t fromE0 = high & block.Above(Signed(0xDF));
  std::uint64_t errors = high & ~continuation & ~fromC2;  // C0 and C1 begin overlong sequences
  std::uint64_t three = 0, four = 0;
  const unsigned char last = lastByte_;
  if (fromE0 != 0 || last == 0xE0 || last == 0xED || last == 0xF0 || last == 0xF4) {
    const std::uint64_t fromF0 = high & block.Above(Signed(0xEF));
    const std::uint64_t fromF5 = high & block.Above(Signed(0xF4));
    three = fromE0 & ~fromF0;
    four = fromF0 & ~fromF5;
    errors |= fromF5;
    // The second byte of a sequence begun by E0, ED, F0 or F4 has a narrower range.
    const std::uint64_t below90 = block.Below(Signed(0x90));
    const std::uint64_t belowA0 = block.Below(Signed(0xA0));
    const auto after = [&](unsigned char lead) {
      return block.Equal(lead) << 1 | std::uint64_t{last == lead};
    };
    errors |= (after(0xE0) & belowA0) | (after(0xED) & continuation & ~belowA0) |
              (after(0xF0) & below90) | (after(0xF4) & continuation & ~below90);
  }
  const std::uint64_t leads = (fromC2 & ~fromE0) | three | four;
  const std::uint64_t owed = leads << 1 | (three | four) << 2 | four << 3 | owed_;
  errors |= owed ^ continuation;
  owed_ = leads >> 63 | (three | four) >> 62 | four >> 61;
  const unsigned char end = bytes[BlockSize - 1];
  lastByte_ = end == 0xE0 || end == 0xED || end == 0xF0 || end == 0xF4 ? end : 0;
  found.Errors = errors;
  return found;
}

// Passes over the blocks from `pos` on that hold neither a candidate nor an error, up to the last
// whole block before `limit`; returns where it stopped, with the masks of the block there.
std::size_t TFoldedScanner::Skim(const unsigned char* bytes, std::size_t pos, std::size_t limit,
                                 TBlock& found) {
#ifdef KESTRIX_SCAN_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && wideBlocksAllowed.load(std::memory_order_relaxed))
    return SkimAvx2(bytes, pos, limit, found);
#endif
#ifdef __SSE2__
  const TBeginnings& begins = begins_;
  const bool validate = stopAtBadUtf8_;
  const bool ascii = begins.AsciiCount != 0;
  const __m128i asciiOne = _mm_set1_epi8(static_cast<char>(begins.Ascii[0]));
  const __m128i asciiOther =
      _mm_set1_epi8(static_cast<char>(begins.Ascii[ascii ? begins.AsciiCount - 1 : 0]));
  const __m128i belowC0 = _mm_set1_epi8(Signed(0xC0));
  // Bytes xor 0x20 from C0 to E1 (signed -64 ... -31) are C0, C1 and E0 ... FF: overlong
  // sequences and those of three and four bytes, which the careful look takes.
  const __m128i flip = _mm_set1_epi8(0x20);
  const __m128i belowRare = _mm_set1_epi8(Signed(0xBF));
  const __m128i aboveRare = _mm_set1_epi8(Signed(0xE2));
  const auto mask = [](__m128i v) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
  };
  const auto bits = [&](const __m128i(&v)[4]) {
    return mask(v[0]) | mask(v[1]) << 16 | mask(v[2]) << 32 | mask(v[3]) << 48;
  };
  for (; pos + BlockSize <= limit; pos += BlockSize) {
    __m128i v[4], hit[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
      v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos + 16 * i));
      hit[i] = _mm_or_si128(_mm_cmpeq_epi8(v[i], asciiOne), _mm_cmpeq_epi8(v[i], asciiOther));
    }
    std::uint64_t hitBits = 0;
    if (ascii && mask(_mm_or_si128(_mm_or_si128(hit[0], hit[1]), _mm_or_si128(hit[2], hit[3])))) {
      std::uint64_t then[2];
      for (std::size_t j = 0; j < begins.ThenCount; ++j) {
        const __m128i one = _mm_set1_epi8(static_cast<char>(begins.Then[j][0]));
        const __m128i other = _mm_set1_epi8(static_cast<char>(begins.Then[j][1]));
        __m128i next[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
          next[i] = _mm_or_si128(_mm_cmpeq_epi8(v[i], one), _mm_cmpeq_epi8(v[i], other));
        then[j] = bits(next);
      }
      hitBits = GoingOn(bits(hit), bits(v), then);
    }
    const bool hits = hitBits != 0;
    const std::uint64_t highAny =
        mask(_mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3])));
    if (highAny == 0) {
      if (!hits && owed_ == 0) continue;
      found.Candidates = hitBits;
      found.Errors = owed_;  // owed continuation bytes are missing
      owed_ = 0;
      lastByte_ = 0;
      return pos;
    }
    if (validate) {
      __m128i rare = _mm_setzero_si128();
#pragma GCC unroll 4
      for (int i = 0; i < 4; ++i) {
        const __m128i flipped = _mm_xor_si128(v[i], flip);
        rare = _mm_or_si128(rare, _mm_and_si128(_mm_cmpgt_epi8(flipped, belowRare),
                                                _mm_cmplt_epi8(flipped, aboveRare)));
      }
      if (mask(rare) != 0 || lastByte_ != 0) {
        found = Look(bytes + pos);
        if ((found.Candidates | found.Errors) != 0) return pos;
        continue;
      }
    }
    const std::uint64_t high = bits(v);
    std::uint64_t candidates = hitBits;
    if (begins.AnyHigh) {
      candidates |= high;
    } else if (begins.LeadCount != 0) {
      __m128i leads[4];
#pragma GCC unroll 4
      for (int i = 0; i < 4; ++i) {
        leads[i] = _mm_setzero_si128();
        for (std::size_t k = 0; k < begins.LeadCount; ++k)
          leads[i] = _mm_or_si128(
              leads[i], _mm_cmpeq_epi8(v[i], _mm_set1_epi8(static_cast<char>(begins.Leads[k]))));
      }
      candidates |= bits(leads);
    }
    std::uint64_t errors = 0;
    if (validate) {
      // Only ASCII and characters of two bytes here: each lead owes the byte after it.
      __m128i continuation[4];
#pragma GCC unroll 4
      for (int i = 0; i < 4; ++i) continuation[i] = _mm_cmplt_epi8(v[i], belowC0);
      const std::uint64_t continuations = bits(continuation);
      const std::uint64_t leads = high & ~continuations;
      errors = (leads << 1 | owed_) ^ continuations;
      owed_ = leads >> 63;
    }
    if ((candidates | errors) != 0) {
      found.Candidates = candidates;
      found.Errors = errors;
      return pos;
    }
  }
  return pos;
#else
  for (; pos + BlockSize <= limit; pos += BlockSize) {
    found = Look(bytes + pos);
    if ((found.Candidates | found.Errors) != 0) return pos;
  }
  return pos;
#endif
}

#ifdef KESTRIX_SCAN_AVX2
// Skim with 32 bytes at once, on processors that have AVX2.
__attribute__((target("avx2"))) std::size_t TFoldedScanner::SkimAvx2(const unsigned char* bytes,
                                                                     std::size_t pos,
                                                                     std::size_t limit,
                                                                     TBlock& found) {
  const TBeginnings& begins = begins_;
  const bool validate = stopAtBadUtf8_;
  const bool ascii = begins.AsciiCount != 0;
  const bool leadsToo = !begins.AnyHigh && begins.LeadCount != 0;
  const __m256i asciiOne = _mm256_set1_epi8(static_cast<char>(begins.Ascii[0]));
  const __m256i asciiOther =
      _mm256_set1_epi8(static_cast<char>(begins.Ascii[ascii ? begins.AsciiCount - 1 : 0]));
  const __m256i belowC0 = _mm256_set1_epi8(Signed(0xC0));
  const __m256i flip = _mm256_set1_epi8(0x20);
  const __m256i belowRare = _mm256_set1_epi8(Signed(0xBF));
  const __m256i aboveRare = _mm256_set1_epi8(Signed(0xE2));
  for (; pos + BlockSize <= limit; pos += BlockSize) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + pos));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + pos + 32));
    const __m256i hitLow =
        _mm256_or_si256(_mm256_cmpeq_epi8(low, asciiOne), _mm256_cmpeq_epi8(low, asciiOther));
    const __m256i hitHigh =
        _mm256_or_si256(_mm256_cmpeq_epi8(high, asciiOne), _mm256_cmpeq_epi8(high, asciiOther));
    const auto bits = [](unsigned lowMask, unsigned highMask) {
      return std::uint64_t{lowMask} | std::uint64_t{highMask} << 32;
    };
    const std::uint64_t highBytes = bits(static_cast<unsigned>(_mm256_movemask_epi8(low)),
                                         static_cast<unsigned>(_mm256_movemask_epi8(high)));
    std::uint64_t hitBits = 0;
    if (ascii &&
        !_mm256_testz_si256(_mm256_or_si256(hitLow, hitHigh), _mm256_or_si256(hitLow, hitHigh))) {
      std::uint64_t then[2];
      for (std::size_t j = 0; j < begins.ThenCount; ++j) {
        const __m256i one = _mm256_set1_epi8(static_cast<char>(begins.Then[j][0]));
        const __m256i other = _mm256_set1_epi8(static_cast<char>(begins.Then[j][1]));
        then[j] = bits(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(
                           _mm256_cmpeq_epi8(low, one), _mm256_cmpeq_epi8(low, other)))),
                       static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(
                           _mm256_cmpeq_epi8(high, one), _mm256_cmpeq_epi8(high, other)))));
      }
      hitBits = GoingOn(bits(static_cast<unsigned>(_mm256_movemask_epi8(hitLow)),
                             static_cast<unsigned>(_mm256_movemask_epi8(hitHigh))),
                        highBytes, then);
    }
    const bool hits = hitBits != 0;
    if (highBytes == 0) {
      if (!hits && owed_ == 0) continue;
      found.Candidates = hitBits;
      found.Errors = owed_;  // owed continuation bytes are missing
      owed_ = 0;
      lastByte_ = 0;
      return pos;
    }
    if (validate) {
      const __m256i flippedLow = _mm256_xor_si256(low, flip);
      const __m256i flippedHigh = _mm256_xor_si256(high, flip);
      const __m256i rare =
          _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi8(flippedLow, belowRare),
                                           _mm256_cmpgt_epi8(aboveRare, flippedLow)),
                          _mm256_and_si256(_mm256_cmpgt_epi8(flippedHigh, belowRare),
                                           _mm256_cmpgt_epi8(aboveRare, flippedHigh)));
      if (!_mm256_testz_si256(rare, rare) || lastByte_ != 0) {
        found = Look(bytes + pos);
        if ((found.Candidates | found.Errors) != 0) return pos;
        continue;
      }
    }
    std::uint64_t candidates = hitBits;
    if (begins.AnyHigh) {
      candidates |= highBytes;
    } else if (leadsToo) {
      __m256i leadLow = _mm256_setzero_si256(), leadHigh = _mm256_setzero_si256();
      for (std::size_t k = 0; k < begins.LeadCount; ++k) {
        const __m256i lead = _mm256_set1_epi8(static_cast<char>(begins.Leads[k]));
        leadLow = _mm256_or_si256(leadLow, _mm256_cmpeq_epi8(low, lead));
        leadHigh = _mm256_or_si256(leadHigh, _mm256_cmpeq_epi8(high, lead));
      }
      candidates |= bits(static_cast<unsigned>(_mm256_movemask_epi8(leadLow)),
                         static_cast<unsigned>(_mm256_movemask_epi8(leadHigh)));
    }
    std::uint64_t errors = 0;
    if (validate) {
      // Only ASCII and characters of two bytes here: each lead owes the byte after it.
      const std::uint64_t continuations =
          bits(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(belowC0, low))),
               static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(belowC0, high))));
      const std::uint64_t leads = highBytes & ~continuations;
      errors = (leads << 1 | owed_) ^ continuations;
      owed_ = leads >> 63;
    }
    if ((candidates | errors) != 0) {
      found.Candidates = candidates;
      found.Errors = errors;
      return pos;
    }
  }
  return pos;
}
#endif

// Tries the block's candidates in order, up to its first error; true when the scan is done.
bool TFoldedScanner::TryBlock(TBlock block, std::size_t base) {
  std::uint64_t candidates = block.Candidates;
  // A match may begin before the character that is not UTF-8, none after it.
  if (block.Errors != 0) candidates &= (std::uint64_t{1} << std::countr_zero(block.Errors)) - 1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(view_.data());
  for (; candidates != 0; candidates &= candidates - 1) {
    const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(candidates));
    if (at < covered_) continue;  // inside a character already read
    // Most characters that are not ASCII have two bytes: a table tells whether one's folding
    // holds the needle's first character.
    if (bytes[at] >= 0xC2 && bytes[at] <= 0xDF && at + 1 < view_.size() &&
        IsContinuation(bytes[at + 1]) &&
        !begins_.TwoByte[(bytes[at] & 0x1Fu) << 6 | (bytes[at + 1] & 0x3Fu)]) {
      covered_ = at + 2;
      continue;
    }
    if (TryCandidate(at)) {
      matchAt_ = at;
      return true;
    }
    if (badUtf8_) return true;
  }
  if (block.Errors != 0) {
    badUtf8_ = true;
    return true;
  }
  return false;
}

void TFoldedScanner::Add(std::string_view bytes) {
  if (Done()) return;
  const std::size_t lookahead = 4 * needle_.size() + 4;
  if (matchAt_ == std::string::npos &&
      bytes.size() >= Batch + 2 * (lookahead + BlockSize) + KeptBefore) {
    ScanInPlace(bytes);
    return;
  }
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
  const auto* bytes = reinterpret_cast<const unsigned char*>(view_.data());
  while (j < n) {
    if (i >= view_.size()) return false;
    if (bytes[i] < 0x80) {
      if (LowerAscii(bytes[i]) != needle_[j]) return false;
      ++i;
      ++j;
      continue;
    }
    char folded[12];
    bool valid = true;
    const std::size_t length = FoldNextCharacter(view_, i, folded, valid);
    const std::size_t compared = std::min(length, n - j);
    if (std::memcmp(folded, needle_.data() + j, compared) != 0) return false;
    j += compared;
  }
  return true;
}

bool TFoldedScanner::TryCandidate(std::size_t pos) {
  const auto lead = static_cast<unsigned char>(view_[pos]);
  if (lead < 0x80) return MatchesAt(pos + 1, needle_.data(), 1);  // the scan matched its case
  std::size_t next = pos;
  bool valid = true;
  char folded[12];
  const std::size_t length = FoldNextCharacter(view_, next, folded, valid);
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
  view_ = text_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  const auto done = [&] {
    if (matchAt_ != std::string::npos) {
      scanned_ = matchAt_;
      CompleteSnippet(final);
    }
  };
  std::size_t pos = scanned_;
  for (;;) {
    TBlock block;
    pos = Skim(bytes, pos, limit, block);
    if (pos + BlockSize > limit) break;
    if (TryBlock(block, pos)) return done();
    pos += BlockSize;
  }
  if (final) {
    // The rest, and the end of the text, where no continuation byte may be owed.
    unsigned char rest[BlockSize] = {};
    std::memcpy(rest, bytes + pos, limit - pos);
    TBlock block = Look(rest);
    block.Candidates &= (std::uint64_t{1} << (limit - pos)) - 1;
    if (TryBlock(block, pos)) return done();
    pos = limit;
  }
  scanned_ = pos;
  // What lies before the snippet's lead is never looked at again.
  if (scanned_ > KeptBefore) {
    std::size_t cut = scanned_ - KeptBefore;
    while (cut < scanned_ && IsContinuation(bytes[cut])) ++cut;
    text_.erase(0, cut);
    scanned_ -= cut;
    covered_ = covered_ > cut ? covered_ - cut : 0;
  }
}

// A large piece is looked at where it lies: what was kept and the piece's first bytes are scanned
// up to where the piece alone holds what a match needs, then the piece itself, and only its end is
// kept (or all of it, after a match, for the snippet).
void TFoldedScanner::ScanInPlace(std::string_view bytes) {
  const std::size_t lookahead = 4 * needle_.size() + 4;
  const std::size_t head = lookahead + BlockSize;
  text_.append(bytes.substr(0, head));
  Scan(false);
  if (Done()) return;
  // text_ now ends with the piece's head, and the next block to look at begins in the piece.
  const std::size_t base = text_.size() - head;
  if (matchAt_ != std::string::npos) {
    text_.append(bytes.substr(head));
    CompleteSnippet(false);
    return;
  }
  view_ = bytes;
  covered_ = covered_ > base ? covered_ - base : 0;
  const std::size_t limit = bytes.size() - lookahead;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t pos = scanned_ - base;
  for (;;) {
    TBlock block;
    pos = Skim(data, pos, limit, block);
    if (pos + BlockSize > limit) break;
    if (TryBlock(block, pos)) {
      view_ = text_;
      if (matchAt_ == std::string::npos) return;  // not UTF-8
      text_.append(bytes.substr(head));
      matchAt_ += base;
      scanned_ = matchAt_;
      CompleteSnippet(false);
      return;
    }
    pos += BlockSize;
  }
  // What lies before the snippet's lead is never looked at again.
  std::size_t cut = pos - KeptBefore;
  while (cut < pos && IsContinuation(data[cut])) ++cut;
  text_.assign(bytes.substr(cut));
  view_ = text_;
  scanned_ = pos - cut;
  covered_ = covered_ > cut ? covered_ - cut : 0;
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
