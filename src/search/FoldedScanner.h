#pragma once
// Looks for a folded needle in a text that comes in pieces, without folding the text whole: the
// bytes that may begin a match are found 64 at a time, and only there is the text folded and
// compared. Those are the bytes that begin a character whose folding holds the needle's first
// character: for a needle that begins with "q" only "q" and "Q"; for one that begins with "k" also
// the first byte of KELVIN SIGN. Text that must be UTF-8 is checked in the same pass. It keeps a
// bounded part of the text, whatever its length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

class TFoldedScanner {
 public:
  // `foldedNeedle` is not empty and outlives the scan. With `stopAtBadUtf8`, a byte that starts
  // no UTF-8 sequence before the match's snippet is complete ends the scan (BadUtf8): the caller
  // reads the text another way. Otherwise such bytes fold as U+FFFD.
  void Start(std::string_view foldedNeedle, bool stopAtBadUtf8);
  // The next bytes of the text. A UTF-8 sequence may be split between two pieces.
  void Add(std::string_view bytes);
  // The text has ended.
  void Finish();

  // Nothing more is needed: the match and its snippet are complete, or a byte was not UTF-8.
  bool Done() const { return matched_ || badUtf8_; }
  bool Matched() const { return matched_; }
  bool BadUtf8() const { return badUtf8_; }
  // About 60 characters around the first match (MakeSnippet of the whole text).
  const std::string& Snippet() const { return snippet_; }

  // Whether scans may look at 32 bytes at once where the processor can (the default); tests turn
  // it off to try the way every processor has.
  static void AllowWideBlocks(bool allow);

 private:
  // The bytes that may begin a match of a needle that begins with `First`.
  struct TBeginnings {
    std::string First;  // a folded character
    unsigned char Ascii[2] = {};
    std::size_t AsciiCount = 0;
    // The first bytes of the characters not ASCII whose folding holds `First`; every byte that
    // is not ASCII when there would be too many, or when `First` is U+FFFD, which bytes that are
    // not UTF-8 fold to.
    static constexpr std::size_t MaxLeads = 6;
    unsigned char Leads[MaxLeads] = {};
    std::size_t LeadCount = 0;
    bool AnyHigh = false;
    // For each character of two bytes (by code point): 1 when its folding holds `First`.
    std::vector<std::uint8_t> TwoByte;
    // The needle's next bytes while they are ASCII (at most two), in either case: after an ASCII
    // candidate, ASCII bytes of the text must be these for a match.
    unsigned char Then[2][2] = {};
    std::size_t ThenCount = 0;
  };
  struct TBlock {
    std::uint64_t Candidates = 0;  // bytes where a match may begin
    std::uint64_t Errors = 0;      // at or shortly after a byte that starts no UTF-8 sequence
  };

  void Prepare();
  std::uint64_t GoingOn(std::uint64_t hits, std::uint64_t high, const std::uint64_t* then) const;
  TBlock Look(const unsigned char* block);
  std::size_t Skim(const unsigned char* bytes, std::size_t pos, std::size_t limit, TBlock& found);
  std::size_t SkimAvx2(const unsigned char* bytes, std::size_t pos, std::size_t limit,
                       TBlock& found);
  bool TryBlock(TBlock block, std::size_t base);
  void Scan(bool final);
  void ScanInPlace(std::string_view bytes);
  bool MatchesAt(std::size_t charEnd, const char* firstFolded, std::size_t firstLength) const;
  bool TryCandidate(std::size_t pos);
  bool CompleteSnippet(bool final);

  std::string_view needle_;
  bool stopAtBadUtf8_ = false;
  TBeginnings begins_;
  std::string text_;  // the part of the text kept
  std::string_view
      view_;  // what the candidates are tried in: text_, or a piece looked at where it lies
  std::size_t scanned_ = 0;  // offset in text_ of the next byte to look at
  std::size_t covered_ = 0;  // bytes before this are part of a character already read
  // The UTF-8 check carried from one block to the next: continuation bytes owed to a sequence
  // begun before (one bit per byte of the next block), and the last byte when it is one that
  // narrows the range of the next (E0, ED, F0, F4), else 0.
  std::uint64_t owed_ = 0;
  unsigned char lastByte_ = 0;
  std::size_t matchAt_ = std::string::npos;
  bool matched_ = false;
  bool badUtf8_ = false;
  std::string snippet_;
};

}  // namespace kestrix
