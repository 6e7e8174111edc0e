#pragma once
// Finding a text in the clipboards of the store: in their names and descriptions, their text,
// and the text their HTML and RTF pages show. Clipboard files are read as they are on disk now, a
// block in bounded pieces and only up to its first match, and never changed.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "search/FoldedScanner.h"
#include "store/Banks.h"

namespace kestrix {

// One clipboard a search looks at. Copied from the bank list, so that a search may run on
// another thread while the list goes on changing.
struct TFindTarget {
  int BankIndex = 0;
  std::string BankName;  // as the tree shows it
  int Number = 0;
  std::string OwnName;      // the clipboard's own name, UTF-8; empty when it has none
  std::string DisplayName;  // the name the grid shows
  // Its file as loading names it, and as capture and editing name it; the first that exists is
  // read.
  std::string Path;
  std::string PathByFileName;
};

// Every clipboard of every bank, in bank-list and clipboard order.
std::vector<TFindTarget> FindTargets(const TBanks& banks);
// The ten clipboards of the bank at `bankIndex`.
std::vector<TFindTarget> FindTargets(const TBanks& banks, int bankIndex);

// Where a clipboard matched first: the places are looked at in this order.
enum class TMatchPlace { Name, Description, Text, Html, Rtf };
const char* MatchPlaceText(TMatchPlace place);

struct TFindMatch {
  int BankIndex = 0;
  std::string BankName;
  int Number = 0;
  std::string Name;     // as the grid shows it
  std::string Type;     // as the grid shows it: "text", "HTML", ..., "empty"
  std::string Snippet;  // about 60 characters around the match, on one line
  TMatchPlace Place = TMatchPlace::Name;
};

// A search text, folded once for every clipboard it is compared with.
class TFindQuery {
 public:
  explicit TFindQuery(std::string_view text);
  // Nothing to find: a text of blanks only finds nothing.
  bool IsEmpty() const { return folded_.empty(); }
  const std::string& Folded() const { return folded_; }

 private:
  std::string folded_;
};

// Working memory of a search, kept from one clipboard to the next. A block is read PieceSize
// bytes at a time (an even number; tests make it small), so a search holds little of any file.
struct TFindScratch {
  static constexpr std::size_t DefaultPieceSize = 256 * 1024;
  std::string Block, Text, Folded;
  TFoldedScanner Scanner;
  std::size_t PieceSize = DefaultPieceSize;
};

// What looking at one clipboard found.
struct TClipFindResult {
  bool Matched = false;
  // Its file exists but is no clipboard file (one larger than any clipboard file included),
  // cannot be read, or its blocks do not fit in it. What could be read of it was still searched.
  bool Unreadable = false;
  TFindMatch Match;
};
TClipFindResult FindInClipboard(const TFindQuery& query, const TFindTarget& target,
                                TFindScratch& scratch);

struct TFindSummary {
  std::size_t Searched = 0;  // clipboards looked at
  std::size_t Matches = 0;
  std::size_t Unreadable = 0;
  bool Cancelled = false;
};

// Looks at the targets, calling `onMatch` for each clipboard that matches and `onProgress` (when
// given) with the number looked at so far after each, in the targets' order and on the calling
// thread. Two workers read the files, taking them in order. Stops early once `cancel` is set.
// A clipboard is read up to its first match.
TFindSummary FindClipboards(const TFindQuery& query, const std::vector<TFindTarget>& targets,
                            const std::atomic<bool>& cancel,
                            const std::function<void(const TFindMatch&)>& onMatch,
                            const std::function<void(std::size_t searched)>& onProgress = {});

// "1 clipboard could not be read", "2 clipboards could not be read"; empty for none.
std::string UnreadableText(std::size_t count);

// About 60 characters of `text` around byte offset `pos`, white space and control characters as
// single blanks.
std::string MakeSnippet(std::string_view text, std::size_t pos);

}  // namespace kestrix
