#include "search/RtfTokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "search/ByteSource.h"
#include "search/CodePages.h"
#include "search/UnicodeText.h"

namespace kestrix {

namespace {

// Deeper groups are skipped: the state stack stays small whatever the input.
constexpr std::size_t MaxDepth = 200;
constexpr std::size_t MaxWordLength = 32;
// Tables are kept to sizes no document needs, so that any input is read in bounded memory.
constexpr std::size_t MaxColors = 65536;
constexpr std::size_t MaxFonts = 4096;
constexpr std::size_t MaxFontNameBytes = 1024;
// Read from a source, text is given to the sink at least every this many bytes.
constexpr std::size_t StreamedRun = 4 * 1024;
// The first non-blank byte is looked for this far.
constexpr std::size_t StartLookahead = 64 * 1024;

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
  static constexpr std::string_view Skipped[] = {
      "stylesheet", "info",         "header",     "headerl",
      "headerr",    "headerf",      "footer",     "footerl",
      "footerr",    "footerf",      "footnote",   "annotation",
      "atnid",      "atnauthor",    "fldinst",    "objdata",
      "objclass",   "objname",      "themedata",  "colorschememapping",
      "datastore",  "latentstyles", "listtable",  "listoverridetable",
      "rsidtbl",    "xmlnstbl",     "generator",  "filetbl",
      "revtbl",     "pgdsctbl",     "nonshppict", "private",
      "comment",    "author",       "operator",   "title",
      "subject",    "keywords",     "doccomm",    "txe",
      "bkmkstart",  "bkmkend",      "template",   "pntxtb"};
  return std::find(std::begin(Skipped), std::end(Skipped), word) != std::end(Skipped);
}

enum class TDest { Text, Skip, FontTable, ColorTable, Picture };

struct TState {
  TDest Dest = TDest::Text;
  bool Hidden = false;
  int Font = -1;  // -1: the document's default font
  int UnicodeSkip = 1;
};

struct TFont {
  std::string Name;
  int CodePage = 0;  // 0: the document's code page
};

}  // namespace

struct TRtfTokenizer::TImpl {
  TImpl(std::string_view input, TRtfSink& sink)
      : in_(input), sink_(sink), wantsPictures_(sink.WantsPictures()) {
    states_.reserve(32);
    states_.push_back(TState{});
    FindDocumentGroup();
  }

  TImpl(TByteSource& source, TRtfSink& sink)
      : sink_(sink), source_(&source), wantsPictures_(sink.WantsPictures()) {
    states_.reserve(32);
    states_.push_back(TState{});
    while (in_.find_first_not_of(" \t\r\n") == std::string_view::npos &&
           in_.size() < StartLookahead && Has(in_.size() + 1)) {
    }
    FindDocumentGroup();
  }

  void Run() {
    while (!finished_ && Has(1)) {
      if (source_ && textBytes_.size() + run_.size() >= StreamedRun) {
        FlushLongText();
        if (sink_.Enough()) return;
      }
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
        TextByte(c);
        PlainRun();
      }
    }
    FlushText();
  }

  std::string_view FontName() const {
    const TState& s = states_.back();
    const auto font = fonts_.find(s.Font >= 0 ? s.Font : defaultFont_);
    return font != fonts_.end() ? std::string_view(font->second.Name) : std::string_view();
  }

  std::optional<TRtfColor> TableColor(int index) const {
    if (index <= 0 || static_cast<std::size_t>(index) >= colors_.size()) return std::nullopt;
    return colors_[static_cast<std::size_t>(index)];
  }

 private:
  void FindDocumentGroup() {
    const std::size_t first = in_.find_first_not_of(" \t\r\n");
    inDocumentGroup_ = first != std::string_view::npos && in_[first] == '{';
  }

  // Makes `count` bytes from pos_ on available, unless the input ends first. Offsets other than
  // pos_ do not survive a call.
  bool Has(std::size_t count) {
    while (in_.size() - pos_ < count && source_) {
      const std::string_view piece = source_->Next();
      if (piece.empty()) {
        source_ = nullptr;
        break;
      }
      window_.erase(0, pos_);
      window_.append(piece);
      in_ = window_;
      pos_ = 0;
    }
    return in_.size() - pos_ >= count;
  }

  // A long text read from a source goes to the sink before its end: the bytes not yet decoded are
  // cut after a byte below 0x40, which no code page's character continues past.
  void FlushLongText() {
    if (overflowDepth_ == 0 && State().Dest == TDest::Text && !textBytes_.empty()) {
      std::size_t cut = textBytes_.size();
      while (cut > 0 && static_cast<unsigned char>(textBytes_[cut - 1]) >= 0x40) --cut;
      if (cut == 0) cut = textBytes_.size();
      AppendCodePageText(run_, std::string_view(textBytes_).substr(0, cut), TextCodePage());
      textBytes_.erase(0, cut);
    }
    if (run_.empty()) return;
    sink_.Text(run_);
    run_.clear();
  }

  TState& State() { return states_.back(); }
  bool Skipping() { return overflowDepth_ > 0 || State().Dest == TDest::Skip; }
  bool ShowsText() { return overflowDepth_ == 0 && State().Dest == TDest::Text && !State().Hidden; }

  // After \uN, the next ucN characters are the fallback for readers without Unicode.
  bool TakeSkippedCharacter() {
    if (unicodeFallback_ <= 0) return false;
    --unicodeFallback_;
    return true;
  }

  void OpenGroup() {
    FlushText();
    unicodeFallback_ = 0;
    if (overflowDepth_ > 0 || states_.size() >= MaxDepth) {
      ++overflowDepth_;
      return;
    }
    states_.push_back(State());
    starPending_ = false;
    sink_.GroupOpened();
  }

  void CloseGroup() {
    FlushText();
    unicodeFallback_ = 0;
    starPending_ = false;
    if (overflowDepth_ > 0) {
      --overflowDepth_;
      return;
    }
    if (states_.size() <= 1) return;  // a stray closing brace
    const TDest closed = State().Dest;
    states_.pop_back();
    sink_.GroupClosed();
    if (closed == TDest::Picture && State().Dest != TDest::Picture) FinishPicture();
    if (closed == TDest::FontTable && State().Dest != TDest::FontTable) EndFontName();
    if (states_.size() == 1 && inDocumentGroup_) finished_ = true;  // the document's group ended
  }

  void ReadControl() {
    if (!Has(1)) return;  // a lone backslash at the end
    const char c = in_[pos_];
    if (IsLetter(c)) {
      std::string word;
      while (Has(1) && IsLetter(in_[pos_])) {
        if (word.size() < MaxWordLength) word += in_[pos_];
        ++pos_;
      }
      bool hasParam = false;
      bool negative = false;
      std::int64_t value = 0;
      if (Has(2) && in_[pos_] == '-' && IsDigit(in_[pos_ + 1])) {
        negative = true;
        ++pos_;
      }
      while (Has(1) && IsDigit(in_[pos_])) {
        hasParam = true;
        if (value < 10'000'000'000) value = value * 10 + (in_[pos_] - '0');
        ++pos_;
      }
      if (Has(1) && in_[pos_] == ' ') ++pos_;
      value = std::clamp<std::int64_t>(negative ? -value : value, -2147483647, 2147483647);
      ControlWord(word, hasParam, static_cast<int>(value));
      return;
    }
    ++pos_;
    if (c == '\'') {
      int byte = -1;  // a truncated escape keeps its one hex digit out of the text
      if (Has(1) && HexValue(in_[pos_]) >= 0) {
        if (Has(2) && HexValue(in_[pos_ + 1]) >= 0) {
          byte = HexValue(in_[pos_]) * 16 + HexValue(in_[pos_ + 1]);
          ++pos_;
        }
        ++pos_;
      }
      if (TakeSkippedCharacter() || byte < 0) return;
      const char escaped = static_cast<char>(byte);
      if (overflowDepth_ > 0) return;
      if (State().Dest == TDest::Text) {
        if (!State().Hidden) AppendTextBytes(std::string_view(&escaped, 1));
      } else if (State().Dest == TDest::FontTable) {
        if (fontName_.size() < MaxFontNameBytes) fontName_ += escaped;  // an escaped ';' too
      }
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
      case '}': TextByte(c); return;
      case '~': Character(0x00A0); return;
      case '_': Character(0x2011); return;
      case '\t': Character('\t'); return;
      default: return;  // \- (optional hyphen), \: and unknown symbols show nothing
    }
  }

  void ControlWord(const std::string& word, bool hasParam, int value) {
    if (word == "bin") {
      SkipBinary(hasParam ? value : 0);
      return;
    }
    if (word != "u" && word != "uc") {
      FlushText();
      if (TakeSkippedCharacter()) return;
    }
    if (Skipping()) return;
    TState& s = State();
    const bool star = starPending_;
    starPending_ = false;
    // A shape's picture is drawn; the plain picture beside it ("\nonshppict") is skipped.
    if (star && word != "shppict") {
      s.Dest = TDest::Skip;
      return;
    }

    switch (s.Dest) {
      case TDest::FontTable: FontTableWord(word, hasParam, value); return;
      case TDest::ColorTable: ColorTableWord(word, value); return;
      case TDest::Picture: PictureWord(word, value); return;
      default: break;
    }

    if (word == "u") {
      // A signed 16-bit number; anything wider is no character.
      const int code = value < 0 ? value + 65536 : value;
      if (code >= 0 && code <= 0xFFFF) Character(static_cast<char32_t>(code));
      unicodeFallback_ = s.UnicodeSkip;
    } else if (word == "uc") {
      s.UnicodeSkip = std::clamp(value, 0, 64);
    } else if (word == "par" || word == "sect" || word == "page") {
      Break(TRtfBreak::Paragraph);
    } else if (word == "line") {
      Break(TRtfBreak::Line);
    } else if (word == "tab") {
      Break(TRtfBreak::Tab);
    } else if (word == "cell" || word == "nestcell") {
      Break(TRtfBreak::Cell);
    } else if (word == "row" || word == "nestrow") {
      Break(TRtfBreak::Row);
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
    } else if (word == "ansi") {
      codePage_ = Windows1252;
    } else if (word == "mac") {
      codePage_ = 10000;
    } else if (word == "pc") {
      codePage_ = 437;
    } else if (word == "pca") {
      codePage_ = 850;
    } else if (word == "ansicpg") {
      codePage_ = value;
    } else if (word == "deff") {
      defaultFont_ = value;
    } else if (word == "fonttbl") {
      s.Dest = TDest::FontTable;
      fontIndex_ = -1;
      fontName_.clear();
    } else if (word == "colortbl") {
      s.Dest = TDest::ColorTable;
      colors_.clear();
      red_ = green_ = blue_ = -1;
    } else if (word == "pict") {
      s.Dest = TDest::Picture;
      picture_ = TRtfPicture{};
      highNibble_ = -1;
    } else if (IsSkippedDestination(word)) {
      s.Dest = TDest::Skip;
    } else {
      if (word == "plain") {
        s.Hidden = false;
        s.Font = -1;
      } else if (word == "v") {
        s.Hidden = !hasParam || value != 0;
      } else if (word == "f") {
        s.Font = value;
      }
      sink_.Format(word, hasParam, value);
    }
  }

  bool KeepsFont(int index) const {
    return index >= 0 && (fonts_.size() < MaxFonts || fonts_.count(index) != 0);
  }

  void FontTableWord(const std::string& word, bool hasParam, int value) {
    if (word == "f" && hasParam) {
      EndFontName();
      fontIndex_ = value;
      fontName_.clear();
    } else if (word == "fcharset") {
      if (KeepsFont(fontIndex_)) fonts_[fontIndex_].CodePage = CodePageOfCharset(value);
    } else if (word == "cpg") {
      if (KeepsFont(fontIndex_)) fonts_[fontIndex_].CodePage = value;
    }
  }

  void EndFontName() {
    if (KeepsFont(fontIndex_) && !fontName_.empty()) {
      TFont& font = fonts_[fontIndex_];
      std::string name;
      AppendCodePageText(name, fontName_, font.CodePage ? font.CodePage : codePage_);
      const std::size_t first = name.find_first_not_of(" \t");
      const std::size_t last = name.find_last_not_of(" \t");
      font.Name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    }
    fontName_.clear();
  }

  void ColorTableWord(const std::string& word, int value) {
    const int component = std::clamp(value, 0, 255);
    if (word == "red")
      red_ = component;
    else if (word == "green")
      green_ = component;
    else if (word == "blue")
      blue_ = component;
  }

  void PictureWord(const std::string& word, int value) {
    if (word == "pngblip")
      picture_.Kind = TRtfPictureKind::Png;
    else if (word == "jpegblip")
      picture_.Kind = TRtfPictureKind::Jpeg;
    else if (word == "dibitmap")
      picture_.Kind = TRtfPictureKind::Dib;
    else if (word == "picwgoal")
      picture_.GoalWidth = value;
    else if (word == "pichgoal")
      picture_.GoalHeight = value;
    else if (word == "picscalex")
      picture_.ScaleX = value;
    else if (word == "picscaley")
      picture_.ScaleY = value;
    else if (word == "wmetafile" || word == "emfblip" || word == "macpict" || word == "wbitmap")
      picture_.Kind = TRtfPictureKind::None;  // not drawable here
  }

  // Binary data is no text, whatever its bytes.
  void SkipBinary(int count) {
    FlushText();
    std::size_t left = count > 0 ? static_cast<std::size_t>(count) : 0;
    const bool keep = wantsPictures_ && !Skipping() && State().Dest == TDest::Picture;
    while (left > 0 && Has(1)) {
      const std::size_t n = std::min(left, in_.size() - pos_);
      if (keep) picture_.Data.append(in_.data() + pos_, n);
      pos_ += n;
      left -= n;
    }
  }

  void FinishPicture() {
    TRtfPicture picture = std::exchange(picture_, TRtfPicture{});
    if (Skipping() || State().Dest != TDest::Text) return;
    if (picture.Kind != TRtfPictureKind::None && wantsPictures_) sink_.Picture(picture);
  }

  void TextByte(char c) {
    if (overflowDepth_ > 0) return;
    switch (State().Dest) {
      case TDest::Text:
        if (!State().Hidden) AppendTextBytes(std::string_view(&c, 1));
        return;
      case TDest::FontTable:
        if (c == ';')
          EndFontName();
        else if (fontName_.size() < MaxFontNameBytes)
          fontName_ += c;
        return;
      case TDest::ColorTable:
        if (c == ';' && colors_.size() < MaxColors) {
          if (red_ < 0 && green_ < 0 && blue_ < 0)
            colors_.emplace_back(std::nullopt);
          else
            colors_.emplace_back(
                TRtfColor{std::max(red_, 0), std::max(green_, 0), std::max(blue_, 0)});
          red_ = green_ = blue_ = -1;
        }
        return;
      case TDest::Picture: {
        const int nibble = HexValue(c);
        if (nibble < 0 || !wantsPictures_) return;
        if (highNibble_ < 0) {
          highNibble_ = nibble;
        } else {
          picture_.Data += static_cast<char>(highNibble_ * 16 + nibble);
          highNibble_ = -1;
        }
        return;
      }
      case TDest::Skip: return;
    }
  }

  // The plain text that follows, taken whole: most of a document is such runs. Its bytes are
  // decoded together in the code page later, those beyond ASCII too.
  void PlainRun() {
    static const auto stops = [] {
      std::array<bool, 256> table{};
      for (unsigned char c : {'{', '}', '\\', '\r', '\n', '\0', ';'}) table[c] = true;
      return table;
    }();
    std::size_t end = pos_;
#ifdef __SSE2__
    // Sixteen bytes at once while none of them ends the run.
    const auto* bytes = reinterpret_cast<const unsigned char*>(in_.data());
    while (end + 16 <= in_.size()) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + end));
      const __m128i ends =
          _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('{')),
                                                 _mm_cmpeq_epi8(v, _mm_set1_epi8('}'))),
                                    _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')),
                                                 _mm_cmpeq_epi8(v, _mm_set1_epi8(';')))),
                       _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                                 _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                    _mm_cmpeq_epi8(v, _mm_setzero_si128())));
      const int mask = _mm_movemask_epi8(ends);
      if (mask != 0) {
        end += static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
        break;
      }
      end += 16;
    }
#endif
    while (end < in_.size() && !stops[static_cast<unsigned char>(in_[end])]) ++end;
    if (end == pos_ || unicodeFallback_ > 0) return;
    if (ShowsText()) {
      AppendTextBytes(in_.substr(pos_, end - pos_));
    } else if (overflowDepth_ == 0 && State().Dest == TDest::FontTable) {
      fontName_.append(
          in_.data() + pos_,
          std::min(end - pos_, MaxFontNameBytes - std::min(MaxFontNameBytes, fontName_.size())));
    } else if (overflowDepth_ == 0 && State().Dest == TDest::Picture) {
      return;  // hex digits, read one by one
    }
    pos_ = end;
  }

  int TextCodePage() {
    const int font = State().Font >= 0 ? State().Font : defaultFont_;
    const auto found = fonts_.find(font);
    if (found != fonts_.end() && found->second.CodePage) return found->second.CodePage;
    return codePage_;
  }

  void AppendTextBytes(std::string_view bytes) {
    FlushSurrogate();  // a high surrogate that no low one follows
    textBytes_ += bytes;
  }

  // Bytes of the text are decoded together, so a two-byte character may be written as two
  // escapes, or as an escape and a plain character.
  void DecodeBytes() {
    if (textBytes_.empty()) return;
    AppendCodePageText(run_, textBytes_, TextCodePage());
    textBytes_.clear();
  }

  void Character(char32_t code) {
    if (!ShowsText()) return;
    DecodeBytes();
    if (code >= 0xDC00 && code <= 0xDFFF && highSurrogate_) {
      AppendUtf8(run_, 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (code - 0xDC00));
      highSurrogate_ = 0;
      return;
    }
    FlushSurrogate();
    if (code >= 0xD800 && code <= 0xDBFF) {
      highSurrogate_ = code;
      return;
    }
    AppendUtf8(run_, code);
  }

  void FlushSurrogate() {
    if (highSurrogate_) AppendUtf8(run_, ReplacementCharacter);
    highSurrogate_ = 0;
  }

  void Break(TRtfBreak kind) {
    if (!ShowsText()) return;
    sink_.Break(kind);
  }

  // Runs end where a control word or a brace may change the formats or the code page.
  void FlushText() {
    if (overflowDepth_ == 0 && State().Dest == TDest::Text) DecodeBytes();
    textBytes_.clear();
    FlushSurrogate();
    if (run_.empty()) return;
    sink_.Text(run_);
    run_.clear();
  }

  std::string_view in_;
  TRtfSink& sink_;
  TByteSource* source_ = nullptr;  // where more input comes from; none once it ended
  std::string window_;             // the input read from the source and not yet passed
  bool wantsPictures_ = true;
  std::size_t pos_ = 0;
  std::vector<TState> states_;
  std::size_t overflowDepth_ = 0;
  bool finished_ = false;
  bool inDocumentGroup_ = false;  // text after the first group's end is not part of it
  bool starPending_ = false;
  int unicodeFallback_ = 0;
  char32_t highSurrogate_ = 0;

  int codePage_ = Windows1252;
  int defaultFont_ = 0;
  std::map<int, TFont> fonts_;
  int fontIndex_ = -1;
  std::string fontName_;
  std::vector<std::optional<TRtfColor>> colors_;
  int red_ = -1, green_ = -1, blue_ = -1;
  TRtfPicture picture_;
  int highNibble_ = -1;

  std::string textBytes_;  // bytes of the text in its code page, not yet decoded
  std::string run_;        // decoded text not yet given to the sink
};

TRtfTokenizer::TRtfTokenizer(std::string_view rtf, TRtfSink& sink)
    : impl_(std::make_unique<TImpl>(rtf, sink)) {}
TRtfTokenizer::TRtfTokenizer(TByteSource& source, TRtfSink& sink)
    : impl_(std::make_unique<TImpl>(source, sink)) {}
TRtfTokenizer::~TRtfTokenizer() = default;

void TRtfTokenizer::Run() { impl_->Run(); }
std::string_view TRtfTokenizer::FontName() const { return impl_->FontName(); }
std::optional<TRtfColor> TRtfTokenizer::TableColor(int index) const {
  return impl_->TableColor(index);
}

}  // namespace kestrix
