#include "search/RtfText.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "base/FieldText.h"
#include "search/UnicodeText.h"

namespace kestrix {

namespace {

// Deeper groups are skipped: the state stack stays small whatever the input.
constexpr std::size_t MaxDepth = 200;
constexpr std::size_t MaxWordLength = 32;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Destinations whose contents are not part of the document's text.
bool IsSkippedDestination(std::string_view word) {
  static constexpr std::string_view Skipped[] = {"fonttbl",
                                                 "colortbl",
                                                 "stylesheet",
                                                 "info",
                                                 "pict",
                                                 "header",
                                                 "headerl",
                                                 "headerr",
                                                 "headerf",
                                                 "footer",
                                                 "footerl",
                                                 "footerr",
                                                 "footerf",
                                                 "footnote",
                                                 "annotation",
                                                 "atnid",
                                                 "atnauthor",
                                                 "fldinst",
                                                 "objdata",
                                                 "objclass",
                                                 "objname",
                                                 "themedata",
                                                 "colorschememapping",
                                                 "datastore",
                                                 "latentstyles",
                                                 "listtable",
                                                 "listoverridetable",
                                                 "rsidtbl",
                                                 "xmlnstbl",
                                                 "generator",
                                                 "filetbl",
                                                 "revtbl",
                                                 "pgdsctbl",
                                                 "nonshppict",
                                                 "private",
                                                 "comment",
                                                 "author",
                                                 "operator",
                                                 "title",
                                                 "subject",
                                                 "keywords",
                                                 "doccomm",
                                                 "txe",
                                                 "bkmkstart",
                                                 "bkmkend",
                                                 "template",
                                                 "pntxtb",
                                                 "shppict"};
  return std::find(std::begin(Skipped), std::end(Skipped), word) != std::end(Skipped);
}

struct TState {
  bool Skip = false;
  bool Hidden = false;
  int UnicodeSkip = 1;
};

class TRtfTextReader {
 public:
  explicit TRtfTextReader(std::string_view input) : in_(input) {
    states_.reserve(32);
    states_.push_back(TState{});
    const std::size_t first = in_.find_first_not_of(" \t\r\n");
    inDocumentGroup_ = first != std::string_view::npos && in_[first] == '{';
    out_.reserve(input.size() / 2);
  }

  std::string Run() {
    while (pos_ < in_.size() && !finished_) {
      const char c = in_[pos_++];
      if (c == '{') {
        OpenGroup();
      } else if (c == '}') {
        CloseGroup();
      } else if (c == '\\') {
        ReadControl();
      } else if (c == '\r' || c == '\n') {
        continue;
      } else if (c == '\0') {
        break;
      } else if (!TakeSkippedCharacter()) {
        Character(Windows1252CodePoint(static_cast<std::uint8_t>(c)));
        PlainRun();
      }
    }
    FlushSurrogate();
    return std::move(out_);
  }

 private:
  TState& State() { return states_.back(); }
  bool Skipping() { return overflowDepth_ > 0 || State().Skip || State().Hidden; }

  // After \uN, the next ucN characters are the fallback for readers without Unicode.
  bool TakeSkippedCharacter() {
    if (unicodeFallback_ <= 0) return false;
    --unicodeFallback_;
    return true;
  }

  void OpenGroup() {
    unicodeFallback_ = 0;
    if (overflowDepth_ > 0 || states_.size() >= MaxDepth) {
      ++overflowDepth_;
      return;
    }
    states_.push_back(State());
    starPending_ = false;
  }

  void CloseGroup() {
    unicodeFallback_ = 0;
    starPending_ = false;
    if (overflowDepth_ > 0) {
      --overflowDepth_;
      return;
    }
    if (states_.size() <= 1) return;  // a stray closing brace
    states_.pop_back();
    if (states_.size() == 1 && inDocumentGroup_) finished_ = true;  // the document's group ended
  }

  void ReadControl() {
    if (pos_ >= in_.size()) return;  // a lone backslash at the end
    const char c = in_[pos_];
    if (IsLetter(c)) {
      std::string word;
      while (pos_ < in_.size() && IsLetter(in_[pos_])) {
        if (word.size() < MaxWordLength) word += in_[pos_];
        ++pos_;
      }
      bool hasParam = false;
      bool negative = false;
      std::int64_t value = 0;
      if (pos_ + 1 < in_.size() && in_[pos_] == '-' && IsDigit(in_[pos_ + 1])) {
        negative = true;
        ++pos_;
      }
      while (pos_ < in_.size() && IsDigit(in_[pos_])) {
        hasParam = true;
        if (value < 10'000'000'000) value = value * 10 + (in_[pos_] - '0');
        ++pos_;
      }
      if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
      value = std::clamp<std::int64_t>(negative ? -value : value, -2147483647, 2147483647);
      ControlWord(word, hasParam, static_cast<int>(value));
      return;
    }
    ++pos_;
    if (c == '\'') {
      int byte = -1;  // a truncated escape keeps its one hex digit out of the text
      if (pos_ < in_.size() && HexValue(in_[pos_]) >= 0) {
        if (pos_ + 1 < in_.size() && HexValue(in_[pos_ + 1]) >= 0) {
          byte = HexValue(in_[pos_]) * 16 + HexValue(in_[pos_ + 1]);
          ++pos_;
        }
        ++pos_;
      }
      if (TakeSkippedCharacter() || byte < 0) return;
      Character(Windows1252CodePoint(static_cast<std::uint8_t>(byte)));
      return;
    }
    if (c == '\r' || c == '\n') {
      ControlWord("par", false, 0);
      return;
    }
    if (TakeSkippedCharacter()) return;
    switch (c) {
      case '*': starPending_ = true; return;
      case '\\':
      case '{':
      case '}': Character(static_cast<unsigned char>(c)); return;
      case '~': Character(0x00A0); return;
      case '_': Character(0x2011); return;
      case '\t': Character('\t'); return;
      default: return;  // \- (optional hyphen), \: and unknown symbols show nothing
    }
  }

  void ControlWord(const std::string& word, bool hasParam, int value) {
    if (word == "bin") {
      // Binary data is no text, whatever its bytes.
      const std::size_t count = hasParam && value > 0 ? static_cast<std::size_t>(value) : 0;
      pos_ += std::min(count, in_.size() - pos_);
      return;
    }
    if (word != "u" && word != "uc" && TakeSkippedCharacter()) return;
    if (overflowDepth_ > 0 || State().Skip) return;
    TState& s = State();
    const bool star = starPending_;
    starPending_ = false;
    if (star || IsSkippedDestination(word)) {
      s.Skip = true;
      return;
    }
    if (word == "u") {
      Character(static_cast<char32_t>(value < 0 ? value + 65536 : value));
      unicodeFallback_ = s.UnicodeSkip;
    } else if (word == "uc") {
      s.UnicodeSkip = std::clamp(value, 0, 64);
    } else if (word == "par" || word == "sect" || word == "page" || word == "line" ||
               word == "row" || word == "nestrow") {
      Character('\n');
    } else if (word == "tab" || word == "cell" || word == "nestcell") {
      Character('\t');
    } else if (word == "plain") {
      s.Hidden = false;
    } else if (word == "v") {
      s.Hidden = !hasParam || value != 0;
    } else if (word == "emdash") {
      Character(0x2014);
    } else if (word == "endash") {
      Character(0x2013);
    } else if (word == "bullet") {
      Character(0x2022);
    } else if (word == "lquote") {
      Character(0x2018);
    } else if (word == "rquote") {
      Character(0x2019);
    } else if (word == "ldblquote") {
      Character(0x201C);
    } else if (word == "rdblquote") {
      Character(0x201D);
    } else if (word == "emspace" || word == "enspace" || word == "qmspace") {
      Character(' ');
    }
  }

  // The plain ASCII text that follows, taken whole: most of a document is such runs.
  void PlainRun() {
    std::size_t end = pos_;
    while (end < in_.size()) {
      const auto c = static_cast<unsigned char>(in_[end]);
      if (c >= 0x80 || c == '{' || c == '}' || c == '\\' || c == '\r' || c == '\n' || c == 0) break;
      ++end;
    }
    if (end == pos_ || unicodeFallback_ > 0) return;
    if (!Skipping()) {
      FlushSurrogate();
      out_.append(in_.data() + pos_, end - pos_);
    }
    pos_ = end;
  }

  void FlushSurrogate() {
    if (highSurrogate_) AppendUtf8(out_, ReplacementCharacter);
    highSurrogate_ = 0;
  }

  void Character(char32_t code) {
    if (Skipping()) return;
    if (code < 0x80 && !highSurrogate_) {
      out_ += static_cast<char>(code);
      return;
    }
    if (code >= 0xDC00 && code <= 0xDFFF && highSurrogate_) {
      AppendUtf8(out_, 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (code - 0xDC00));
      highSurrogate_ = 0;
      return;
    }
    FlushSurrogate();
    if (code >= 0xD800 && code <= 0xDBFF) {
      highSurrogate_ = code;
      return;
    }
    AppendUtf8(out_, code);
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::vector<TState> states_;
  std::size_t overflowDepth_ = 0;
  bool finished_ = false;
  bool inDocumentGroup_ = false;  // text after the first group's end is not part of it
  bool starPending_ = false;
  int unicodeFallback_ = 0;
  char32_t highSurrogate_ = 0;
  std::string out_;
};

}  // namespace

std::string RtfVisibleText(std::string_view rtf) { return TRtfTextReader(rtf).Run(); }

}  // namespace kestrix
