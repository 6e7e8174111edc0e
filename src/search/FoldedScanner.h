#pragma once
// Looks for a folded needle in a text that comes in pieces, without folding the text whole: the
// bytes that may begin a match (the needle's first letter in either case, and every character that
// is not ASCII, whose folding may hold it) are found sixteen at a time, and only there is the text
// folded and compared. It keeps a bounded part of the text, whatever its length.
#include <cstddef>
#include <string>
#include <string_view>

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

 private:
  void Scan(bool final);
  bool MatchesAt(std::size_t charEnd, const char* firstFolded, std::size_t firstLength) const;
  bool TryCandidate(std::size_t pos);
  bool CompleteSnippet(bool final);

  std::string_view needle_;
  bool stopAtBadUtf8_ = false;
  std::string text_;         // the part of the text kept
  std::size_t scanned_ = 0;  // offset in text_ of the next byte to look at
  std::size_t covered_ = 0;  // bytes before this are part of a character already read
  std::size_t matchAt_ = std::string::npos;
  bool matched_ = false;
  bool badUtf8_ = false;
  std::string snippet_;
};

}  // namespace kestrix
