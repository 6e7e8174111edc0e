#include "search/FindClipboards.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/FieldText.h"
#include "base/FileIo.h"
#include "search/ByteSource.h"
#include "search/CaseFold.h"
#include "search/HtmlText.h"
#include "search/RtfText.h"
#include "search/UnicodeText.h"
#include "store/ClipFile.h"

namespace kestrix {

namespace {

constexpr std::size_t SnippetLength = 60;
constexpr std::size_t SnippetLead = 20;  // characters shown before the match
// Working memory beyond this is given back after a clipboard that needed it.
constexpr std::size_t KeptScratch = std::size_t{4} << 20;

// Where a block lies in its file.
struct TBlockPlace {
  bool Present = false;
  std::uint64_t Offset = 0;
  std::uint32_t Size = 0;
};

struct TSearchedBlocks {
  TBlockPlace Text, UnicodeText, Html, Rtf;
};

// The blocks a search reads, the last of each kind as the viewer takes them. False when a block
// does not fit in the file: those before it are kept.
bool ListBlocks(TReadFile& file, std::int32_t formatCount, TSearchedBlocks& blocks) {
  TFormatBlockInfo info;
  for (std::int32_t i = 0; i < formatCount; ++i) {
    if (!ReadFormatBlockInfo(file, info)) return false;
    TBlockPlace* place = nullptr;
    if (info.Id == CF_UNICODETEXT) {
      place = &blocks.UnicodeText;
    } else {
      switch (ClassifyFormat(info.Id, info.Name)) {
        case TContentKind::Text: place = &blocks.Text; break;
        case TContentKind::Html: place = &blocks.Html; break;
        case TContentKind::Rtf: place = &blocks.Rtf; break;
        default: break;
      }
    }
    if (place) *place = {true, file.Position(), info.DataSize};
    if (!file.Skip(info.DataSize)) return false;
  }
  return true;
}

// The first piece of a block is small, since most matches are found early; the pieces grow from
// there to the piece size.
constexpr std::size_t FirstPieceSize = 4 * 1024;

// A block read a piece at a time, up to its first zero (a zero unit for UTF-16), and no further
// once the scanner has what it needs.
class TBlockPieces final : public TByteSource {
 public:
  TBlockPieces(const TReadFile& file, const TBlockPlace& place, bool utf16, TFindScratch& scratch)
      : file_(file),
        place_(place),
        utf16_(utf16),
        buffer_(scratch.Block),
        scanner_(scratch.Scanner),
        pieceSize_(std::max<std::size_t>(2, scratch.PieceSize & ~std::size_t{1})),
        nextSize_(std::min(pieceSize_, FirstPieceSize)) {}

  std::string_view Next() override {
    if (ended_ || scanner_.Done()) return {};
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(nextSize_, place_.Size - read_));
    nextSize_ = std::min(pieceSize_, nextSize_ * 2);
    if (count == 0) {
      ended_ = true;
      return {};
    }
    if (buffer_.size() < count) buffer_.resize(count);
    const std::size_t got = file_.ReadAt(place_.Offset + read_, buffer_.data(), count);
    if (got < count) failed_ = ended_ = true;  // the file was cut short since it was listed
    read_ += got;
    std::string_view bytes(buffer_.data(), got);
    if (!utf16_) {
      if (const void* zero = std::memchr(bytes.data(), 0, bytes.size())) {
        bytes = bytes.substr(
            0, static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data()));
        ended_ = true;
      }
    } else {
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0) {
          bytes = bytes.substr(0, i);
          endedAtZero_ = ended_ = true;
          break;
        }
      }
    }
    return bytes;
  }

  bool Failed() const { return failed_; }
  bool EndedAtZero() const { return endedAtZero_; }
  void Restart() {
    read_ = 0;
    nextSize_ = std::min(pieceSize_, FirstPieceSize);
    ended_ = failed_ = endedAtZero_ = false;
  }

 private:
  const TReadFile& file_;
  const TBlockPlace& place_;
  const bool utf16_;
  std::string& buffer_;
  const TFoldedScanner& scanner_;
  const std::size_t pieceSize_;
  std::size_t nextSize_;
  std::uint64_t read_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool endedAtZero_ = false;
};

// UTF-16 (little-endian) pieces as UTF-8, a surrogate pair split between pieces included.
class TUtf16Pieces {
 public:
  void Append(std::string_view bytes, std::string& out) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const char32_t unit = static_cast<unsigned char>(bytes[i]) |
                            char32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
      if (high_) {
        const char32_t high = std::exchange(high_, 0);
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
          continue;
        }
        AppendUtf8(out, ReplacementCharacter);
      }
      if (unit >= 0xD800 && unit <= 0xDBFF)
        high_ = unit;
      else
        AppendUtf8(out, unit);  // a lone low surrogate comes out as U+FFFD
    }
  }
  // The end of the text; `oddByte` when it ends in half a unit.
  void Finish(bool oddByte, std::string& out) {
    if (std::exchange(high_, 0)) AppendUtf8(out, ReplacementCharacter);
    if (oddByte) AppendUtf8(out, ReplacementCharacter);
  }

 private:
  char32_t high_ = 0;
};

std::string OpenExisting(const TFindTarget& target) {
  if (StampOf(target.Path).Exists) return target.Path;
  if (!target.PathByFileName.empty() && StampOf(target.PathByFileName).Exists)
    return target.PathByFileName;
  return {};
}

bool Found(std::string_view text, std::size_t at, TFindMatch& match, TMatchPlace place) {
  if (at == std::string_view::npos) return false;
  match.Snippet = MakeSnippet(text, at);
  match.Place = place;
  return true;
}

bool Finds(const TFindQuery& query, std::string_view text, TFindScratch& scratch, TFindMatch& match,
           TMatchPlace place) {
  return Found(text, FindFolded(text, query.Folded(), scratch.Folded), match, place);
}

// Every bank's names as they are now, without holding on to the banks not shown yet.
void AddTargets(const TBanks& banks, int bankIndex, std::vector<TFindTarget>& targets,
                TBankItem& bank) {
  banks.PeekBank(bankIndex, bank);
  for (int number = 0; number < MaxClips; ++number) {
    TFindTarget target;
    target.BankIndex = bankIndex;
    target.BankName = DecodeStoredText(bank.FileName());
    target.Number = number;
    target.OwnName = DecodeStoredText(FieldText(bank.Header.Clips[number].Name));
    target.DisplayName = bank.ClipName(number);
    target.Path = banks.ClipFilePath(bank, number);
    target.PathByFileName = banks.ClipFilePathByFileName(bank, number);
    targets.push_back(std::move(target));
  }
}

}  // namespace

std::vector<TFindTarget> FindTargets(const TBanks& banks) {
  std::vector<TFindTarget> targets;
  targets.reserve(static_cast<std::size_t>(banks.BankCount()) * MaxClips);
  const auto bank = std::make_unique<TBankItem>();
  for (int i = 0; i < banks.BankCount(); ++i) AddTargets(banks, i, targets, *bank);
  return targets;
}

std::vector<TFindTarget> FindTargets(const TBanks& banks, int bankIndex) {
  std::vector<TFindTarget> targets;
  if (bankIndex >= 0 && bankIndex < banks.BankCount())
    AddTargets(banks, bankIndex, targets, *std::make_unique<TBankItem>());
  return targets;
}

const char* MatchPlaceText(TMatchPlace place) {
  switch (place) {
    case TMatchPlace::Name: return "name";
    case TMatchPlace::Description: return "description";
    case TMatchPlace::Text: return "text";
    case TMatchPlace::Html: return "HTML";
    case TMatchPlace::Rtf: return "RTF";
  }
  return "";
}

TFindQuery::TFindQuery(std::string_view text) {
  // Blanks around the text are left out: they come from pasting more often than by intent.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return;
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  folded_ = FoldCase(DecodeStoredText(text.substr(first, last - first + 1)));
}

TClipFindResult FindInClipboard(const TFindQuery& query, const TFindTarget& target,
                                TFindScratch& scratch) {
  TClipFindResult result;
  TFindMatch& match = result.Match;
  match.BankIndex = target.BankIndex;
  match.BankName = target.BankName;
  match.Number = target.Number;
  match.Name = target.DisplayName;
  match.Type = "empty";
  if (query.IsEmpty()) return result;

  TClipSlot slot;
  TReadFile file;
  const std::string path = OpenExisting(target);
  bool isClip = false;
  if (!path.empty()) {
    isClip = file.Open(path) && ReadClipHeader(file, slot);
    result.Unreadable = !isClip;
    if (isClip) match.Type = ClipTypeText(slot);
  }

  // The grid's default names ("clipboard 03") are no words of the user's: only own names count.
  if (Finds(query, target.OwnName, scratch, match, TMatchPlace::Name)) {
    result.Matched = true;
    return result;
  }
  if (!isClip) return result;
  const std::string description = DecodeStoredText(FieldText(slot.Description));
  if (Finds(query, description, scratch, match, TMatchPlace::Description)) {
    result.Matched = true;
    return result;
  }
  // Other data shows no pages in the viewer, and is not searched either.
  if (slot.ClipType == ctData) return result;

  // The viewer shows nothing of a file larger than any clipboard file.
  if (file.Size() > MaxClipFileSize) {
    result.Unreadable = true;
    return result;
  }
  TSearchedBlocks blocks;
  if (!ListBlocks(file, slot.FormatCount, blocks)) result.Unreadable = true;
  TFoldedScanner& scanner = scratch.Scanner;
  const TTextOut scan = [&](std::string_view text) {
    scanner.Add(text);
    return scanner.Done();
  };
  const auto search = [&](const TBlockPlace& place, TMatchPlace where) {
    if (!place.Present) return false;
    const bool utf16 = &place == &blocks.UnicodeText;
    TBlockPieces pieces(file, place, utf16, scratch);
    // Text and HTML are read as UTF-8 first; at a byte that is not, the block is read again as
    // Windows-1252, as the viewer reads it.
    for (bool utf8 = true;; utf8 = false) {
      scanner.Start(query.Folded(), utf8 && where == TMatchPlace::Text && !utf16);
      bool readAgain = false;
      if (where == TMatchPlace::Text && utf16) {
        TUtf16Pieces units;
        std::size_t last = 0;
        for (std::string_view piece; !(piece = pieces.Next()).empty();) {
          scratch.Text.clear();
          units.Append(piece, scratch.Text);
          scanner.Add(scratch.Text);
          last = piece.size();
        }
        scratch.Text.clear();
        units.Finish(!pieces.EndedAtZero() && last % 2 != 0, scratch.Text);
        scanner.Add(scratch.Text);
        scanner.Finish();
      } else if (where == TMatchPlace::Text) {
        for (std::string_view piece; !(piece = pieces.Next()).empty();) {
          if (utf8) {
            scanner.Add(piece);
            continue;
          }
          scratch.Text.clear();
          for (char c : piece)
            AppendUtf8(scratch.Text, Windows1252CodePoint(static_cast<std::uint8_t>(c)));
          scanner.Add(scratch.Text);
        }
        scanner.Finish();
        readAgain = utf8 && scanner.BadUtf8();
      } else if (where == TMatchPlace::Html) {
        const bool wasUtf8 = ReadHtmlText(pieces, utf8, scan);
        scanner.Finish();
        readAgain = utf8 && !wasUtf8 && !scanner.Matched() && !pieces.Failed();
      } else {
        ReadRtfText(pieces, scan);
        scanner.Finish();
      }
      if (!readAgain) break;
      pieces.Restart();
    }
    if (pieces.Failed()) result.Unreadable = true;
    if (!scanner.Matched()) return false;
    match.Snippet = scanner.Snippet();
    match.Place = where;
    return true;
  };
  // The viewer shows CF_TEXT; a clipboard with Unicode text only is searched in that.
  result.Matched =
      search(blocks.Text.Present ? blocks.Text : blocks.UnicodeText, TMatchPlace::Text) ||
      search(blocks.Html, TMatchPlace::Html) || search(blocks.Rtf, TMatchPlace::Rtf);
  for (std::string* kept : {&scratch.Block, &scratch.Text, &scratch.Folded}) {
    if (kept->capacity() > KeptScratch) std::string().swap(*kept);
  }
  return result;
}

TFindSummary FindClipboards(const TFindQuery& query, const std::vector<TFindTarget>& targets,
                            const std::atomic<bool>& cancel,
                            const std::function<void(const TFindMatch&)>& onMatch,
                            const std::function<void(std::size_t searched)>& onProgress) {
  TFindSummary summary;
  // Results wait until those of every clipboard before them are given out; a worker runs no
  // further ahead than this, so that what waits stays small.
  constexpr std::size_t MaxAhead = 64;
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::size_t, TClipFindResult> ready;
  std::size_t taken = 0;      // targets handed to a worker
  std::size_t delivered = 0;  // results given out
  bool stop = false;
  std::exception_ptr failure;

  // These run under the lock.
  const auto canTake = [&] {
    return !stop && !cancel.load(std::memory_order_relaxed) && taken < targets.size() &&
           taken < delivered + MaxAhead;
  };
  const auto work = [&](std::unique_lock<std::mutex>& lock, TFindScratch& scratch) {
    const std::size_t index = taken++;
    lock.unlock();
    TClipFindResult result;
    try {
      result = FindInClipboard(query, targets[index], scratch);
    } catch (...) {
      lock.lock();
      if (!failure) failure = std::current_exception();
      stop = true;
      changed.notify_all();
      return;
    }
    lock.lock();
    ready.emplace(index, std::move(result));
    changed.notify_all();
  };

  std::thread second;
  // The second worker is stopped and joined however this function is left (a callback may throw).
  struct TJoin {
    std::thread& Thread;
    std::mutex& Mutex;
    std::condition_variable& Changed;
    bool& Stop;
    void Now() {
      {
        const std::lock_guard guard(Mutex);
        Stop = true;
      }
      Changed.notify_all();
      if (Thread.joinable()) Thread.join();
    }
    ~TJoin() { Now(); }
  } join{second, mutex, changed, stop};
  if (targets.size() > 1) {
    second = std::thread([&] {
      TFindScratch scratch;
      std::unique_lock lock(mutex);
      for (;;) {
        changed.wait(lock, [&] {
          return stop || cancel.load(std::memory_order_relaxed) || taken >= targets.size() ||
                 canTake();
        });
        if (!canTake()) return;
        work(lock, scratch);
      }
    });
  }

  // This thread works too, and gives the results out in order.
  TFindScratch scratch;
  std::unique_lock lock(mutex);
  while (delivered < targets.size()) {
    if (cancel.load(std::memory_order_relaxed)) {
      summary.Cancelled = true;
      break;
    }
    if (const auto found = ready.find(delivered); found != ready.end()) {
      const TClipFindResult result = std::move(found->second);
      ready.erase(found);
      ++delivered;
      changed.notify_all();
      lock.unlock();
      ++summary.Searched;
      if (result.Unreadable) ++summary.Unreadable;
      if (result.Matched) {
        ++summary.Matches;
        if (onMatch) onMatch(result.Match);
      }
      if (onProgress) onProgress(summary.Searched);
      lock.lock();
      continue;
    }
    if (stop) break;
    if (canTake()) {
      work(lock, scratch);
      continue;
    }
    changed.wait(lock, [&] { return stop || ready.count(delivered) != 0; });
  }
  lock.unlock();
  join.Now();
  if (failure && !summary.Cancelled) std::rethrow_exception(failure);
  return summary;
}

std::string UnreadableText(std::size_t count) {
  if (count == 0) return {};
  return std::to_string(count) + (count == 1 ? " clipboard" : " clipboards") + " could not be read";
}

std::string MakeSnippet(std::string_view text, std::size_t pos) {
  const std::size_t start = BackCodePoints(text, std::min(pos, text.size()), SnippetLead);
  const std::size_t end = AdvanceCodePoints(text, start, SnippetLength);
  std::string snippet;
  snippet.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || c == ' ') {
      if (!snippet.empty() && snippet.back() != ' ') snippet += ' ';
    } else {
      snippet += static_cast<char>(c);
    }
  }
  while (!snippet.empty() && snippet.back() == ' ') snippet.pop_back();
  return snippet;
}

}  // namespace kestrix
