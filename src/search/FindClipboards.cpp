#include "search/FindClipboards.h"

#include <cstring>
#include <optional>

#include "base/FieldText.h"
#include "base/FileIo.h"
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

// Reads the block into `buffer`, which only grows (growing a string zeroes its new bytes: once
// is enough); the block's bytes, or nothing when they cannot be read.
std::optional<std::string_view> ReadBlock(TReadFile& file, const TBlockPlace& place,
                                          std::string& buffer) {
  if (buffer.size() < place.Size) buffer.resize(place.Size);
  if (!file.Seek(place.Offset) || !file.ReadExact(buffer.data(), place.Size)) return std::nullopt;
  return std::string_view(buffer.data(), place.Size);
}

// The block's bytes up to its first zero, as the viewer takes them.
std::string_view UpToZero(std::string_view block) {
  const void* zero = std::memchr(block.data(), 0, block.size());
  return block.substr(0, zero ? static_cast<const char*>(zero) - block.data() : block.size());
}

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

void AddTargets(const TBanks& banks, int bankIndex, std::vector<TFindTarget>& targets) {
  const TBankItem& bank = *banks.BankAt(bankIndex);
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
  for (int i = 0; i < banks.BankCount(); ++i) AddTargets(banks, i, targets);
  return targets;
}

std::vector<TFindTarget> FindTargets(const TBanks& banks, int bankIndex) {
  std::vector<TFindTarget> targets;
  if (bankIndex >= 0 && bankIndex < banks.BankCount()) AddTargets(banks, bankIndex, targets);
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

  TSearchedBlocks blocks;
  if (!ListBlocks(file, slot.FormatCount, blocks)) result.Unreadable = true;
  const auto search = [&](const TBlockPlace& place, TMatchPlace where) {
    if (!place.Present) return false;
    const std::optional<std::string_view> block = ReadBlock(file, place, scratch.Block);
    if (!block) {
      result.Unreadable = true;
      return false;
    }
    std::string_view text;
    switch (where) {
      case TMatchPlace::Text:
        if (&place == &blocks.UnicodeText) {
          scratch.Text = Utf16ToUtf8(*block);
          text = scratch.Text;
        } else {
          text = UpToZero(*block);
          // Most text is UTF-8 already and is searched where it lies, told valid as it is
          // folded; other text is read as Windows-1252, as the viewer reads it.
          bool valid = true;
          const std::size_t at = FindFolded(text, query.Folded(), scratch.Folded, valid);
          if (valid) return Found(text, at, match, where);
          scratch.Text = DecodeStoredText(text);
          text = scratch.Text;
        }
        break;
      case TMatchPlace::Html:
        scratch.Text = HtmlVisibleText(UpToZero(*block));
        text = scratch.Text;
        break;
      default:
        scratch.Text = RtfVisibleText(UpToZero(*block));
        text = scratch.Text;
        break;
    }
    return Finds(query, text, scratch, match, where);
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
  TFindScratch scratch;
  for (const TFindTarget& target : targets) {
    if (cancel.load(std::memory_order_relaxed)) {
      summary.Cancelled = true;
      return summary;
    }
    const TClipFindResult result = FindInClipboard(query, target, scratch);
    ++summary.Searched;
    if (result.Unreadable) ++summary.Unreadable;
    if (result.Matched) {
      ++summary.Matches;
      if (onMatch) onMatch(result.Match);
    }
    if (onProgress) onProgress(summary.Searched);
  }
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
