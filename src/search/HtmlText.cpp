#include "search/HtmlText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/FieldText.h"
#include "search/ByteSource.h"
#include "search/SearchTables.h"
#include "search/UnicodeText.h"

namespace kestrix {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool StartsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
  if (pos + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (Lower(text[pos + i]) != word[i]) return false;
  return true;
}

// Elements whose contents the page does not show as text.
bool IsHiddenElement(std::string_view name) {
  return name == "script" || name == "style" || name == "title" || name == "template";
}

// Elements that begin or end a line of their own: words on either side do not run together.
bool IsBlockElement(std::string_view name) {
  static constexpr std::string_view Blocks[] = {
      "address", "article",    "aside",  "blockquote", "br",   "caption", "dd",  "div", "dl",
      "dt",      "figcaption", "figure", "footer",     "form", "h1",      "h2",  "h3",  "h4",
      "h5",      "h6",         "header", "hr",         "li",   "main",    "nav", "ol",  "p",
      "pre",     "section",    "table",  "td",         "th",   "tr",      "ul"};
  return std::find(std::begin(Blocks), std::end(Blocks), name) != std::end(Blocks);
}

// Reads the page from a source a window at a time: every step that looks ahead looks at most
// Lookahead bytes on, and the scans that may go further (comments, tags, hidden elements, runs of
// text) go on across windows.
class THtmlTextReader {
 public:
  THtmlTextReader(TByteSource& source, bool utf8, bool checkUtf8, bool skipDescription,
                  const TTextOut& out)
      : source_(source),
        utf8_(utf8),
        checkUtf8_(checkUtf8),
        skipDescription_(skipDescription),
        sink_(out) {}

  // False when checkUtf8 was asked and a byte is not UTF-8: nothing after it was read.
  bool Run() {
    // An "HTML Format" description before the first "<" is left out, as the viewer leaves it out;
    // a page with no "<" in its first window is read whole.
    if (skipDescription_) {
      for (std::size_t looked = 0;;) {
        const std::size_t found = in_.find('<', looked);
        if (found != std::string_view::npos) {
          pos_ = found;
          break;
        }
        looked = in_.size();
        if (looked >= DescriptionLookahead || !Fill(looked + 1)) break;
      }
    }
    // The page is UTF-8 or not from its start on: the description does not count.
    checking_ = true;
    if (checkUtf8_ && !check_.Add(in_.substr(pos_))) badUtf8_ = true;
    while (Fill(Lookahead) || pos_ < in_.size()) {
      if (badUtf8_) break;
      if (out_.size() >= FlushSize) {
        Flush(false);
        if (enough_) return true;
      }
      const char c = in_[pos_];
      if (c == '<') {
        Markup();
      } else if (c == '&') {
        Reference();
      } else if (IsSpace(c)) {
        ++pos_;
        Blank();
      } else {
        TextRun();
      }
    }
    if (checkUtf8_ && !badUtf8_ && !check_.Finish()) badUtf8_ = true;
    Flush(true);
    return !badUtf8_;
  }

 private:
  static constexpr std::size_t Lookahead = 64;
  static constexpr std::size_t FlushSize = 4 * 1024;
  static constexpr std::size_t DescriptionLookahead = 64 * 1024;

  // Makes `count` bytes from pos_ on available, unless the page ends first. Offsets other than
  // pos_ do not survive a call.
  bool Fill(std::size_t count) {
    while (in_.size() - pos_ < count && !ended_) {
      const std::string_view piece = source_.Next();
      if (piece.empty() || (checkUtf8_ && checking_ && !check_.Add(piece))) {
        badUtf8_ = badUtf8_ || !piece.empty();
        ended_ = true;
        break;
      }
      window_.erase(0, pos_);
      window_.append(piece);
      in_ = window_;
      pos_ = 0;
    }
    return in_.size() - pos_ >= count;
  }

  char Last() const { return out_.empty() ? flushedLast_ : out_.back(); }
  bool WroteAny() const { return !out_.empty() || flushedAny_; }

  void Flush(bool end) {
    if (end && !out_.empty() && out_.back() == ' ') out_.pop_back();
    if (out_.empty()) return;
    flushedLast_ = out_.back();
    flushedAny_ = true;
    enough_ = sink_(out_);
    out_.clear();
  }

  void Blank() {
    if (WroteAny() && Last() != ' ') out_ += ' ';
  }

  // Text up to the next markup, reference or white space, taken whole (or to the window's end).
  void TextRun() {
    static const auto ends = [] {
      std::array<bool, 256> table{};
      for (unsigned char c : {'<', '&', ' ', '\t', '\r', '\n', '\f'}) table[c] = true;
      return table;
    }();
    // A single blank between two words is kept as it is, as Blank would write it.
    std::size_t end = pos_;
    for (;;) {
#ifdef __SSE2__
      // Sixteen bytes at once while none ends the run: a delimiter, or a blank that another
      // delimiter follows.
      const auto* bytes = reinterpret_cast<const unsigned char*>(in_.data());
      const auto delimiters = [](__m128i v) {
        return _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))),
                            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8('\f'))));
      };
      while (end + 17 <= in_.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + end));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + end + 1));
        const __m128i blank = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
        const __m128i nextEnds =
            _mm_or_si128(delimiters(next), _mm_cmpeq_epi8(next, _mm_set1_epi8(' ')));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(delimiters(v), _mm_and_si128(blank, nextEnds)));
        if (mask != 0) {
          end += static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
          break;
        }
        end += 16;
      }
#endif
      while (end < in_.size() && !ends[static_cast<unsigned char>(in_[end])]) ++end;
      if (end + 1 >= in_.size() || in_[end] != ' ' ||
          ends[static_cast<unsigned char>(in_[end + 1])])
        break;
      ++end;
    }
    if (utf8_) {
      out_.append(in_.data() + pos_, end - pos_);
    } else {
      for (std::size_t i = pos_; i < end; ++i) Byte(in_[i]);
    }
    pos_ = end;
  }

  void Byte(char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (utf8_ || byte < 0x80)
      out_ += c;
    else
      AppendUtf8(out_, Windows1252CodePoint(byte));
  }

  // Moves past the next `end` (or to the end of the input).
  void SkipPast(std::string_view end) {
    for (;;) {
      const std::size_t found = in_.find(end, pos_);
      if (found != std::string_view::npos) {
        pos_ = found + end.size();
        return;
      }
      if (!NextWindowKeeping(end.size() - 1)) return;
    }
  }

  // Moves on to the next window, keeping up to `keep` bytes of this one (the start of something
  // that may straddle the two); false at the end of the input, with pos_ there.
  bool NextWindowKeeping(std::size_t keep) {
    keep = std::min(keep, in_.size() - pos_);
    pos_ = in_.size() - keep;
    if (Fill(keep + 1)) return true;
    pos_ = in_.size();
    return false;
  }

  // Moves past the ">" that ends a tag, stepping over quoted attribute values.
  void SkipTagRest() {
    while (Fill(1)) {
      for (; pos_ < in_.size(); ++pos_) {
        const char c = in_[pos_];
        if (quote_) {
          if (c == quote_) quote_ = 0;
        } else if (c == '"' || c == '\'') {
          quote_ = c;
        } else if (c == '>') {
          ++pos_;
          return;
        }
      }
    }
    quote_ = 0;
  }

  void Markup() {
    const std::size_t next = pos_ + 1;
    if (in_.compare(pos_, 4, "<!--") == 0) {
      pos_ += 4;
      SkipPast("-->");
      return;
    }
    if (next < in_.size() && (in_[next] == '!' || in_[next] == '?')) {
      pos_ = next;
      SkipPast(">");
      return;
    }
    const bool closing = next < in_.size() && in_[next] == '/';
    std::size_t nameStart = closing ? next + 1 : next;
    if (nameStart >= in_.size() || !IsAsciiLetter(in_[nameStart])) {
      Byte('<');  // a "<" that starts no tag is text
      ++pos_;
      return;
    }
    std::string name;
    std::size_t end = nameStart;
    // Letters past the sixteenth are stepped over with the rest of the tag.
    while (end < in_.size() && name.size() < 16 &&
           (IsAsciiLetter(in_[end]) || IsAsciiDigit(in_[end]))) {
      name += Lower(in_[end]);
      ++end;
    }
    pos_ = end;
    quote_ = 0;
    SkipTagRest();
    if (IsBlockElement(name)) Blank();
    if (!closing && IsHiddenElement(name)) SkipElementContents(name);
  }

  // Moves past the closing tag of a script, style or title element.
  void SkipElementContents(const std::string& name) {
    const std::string closing = "</" + name;
    for (;;) {
      const std::size_t found = in_.find("</", pos_);
      if (found == std::string_view::npos) {
        if (!NextWindowKeeping(1)) return;
        continue;
      }
      pos_ = found;
      Fill(closing.size());
      const bool closes = StartsWithNoCase(in_, pos_, closing);
      pos_ += 2;
      if (closes) {
        quote_ = 0;
        SkipTagRest();
        return;
      }
    }
  }

  void Reference() {
    std::size_t p = pos_ + 1;
    char32_t code = 0;
    bool known = false;
    if (p < in_.size() && in_[p] == '#') {
      ++p;
      const bool hex = p < in_.size() && (in_[p] == 'x' || in_[p] == 'X');
      if (hex) ++p;
      const std::size_t digits = p;
      while (p < in_.size() && p - digits < 8 &&
             (IsAsciiDigit(in_[p]) ||
              (hex && ((in_[p] >= 'a' && in_[p] <= 'f') || (in_[p] >= 'A' && in_[p] <= 'F'))))) {
        const char d = Lower(in_[p]);
        code = code * (hex ? 16 : 10) +
               static_cast<char32_t>(IsAsciiDigit(d) ? d - '0' : d - 'a' + 10);
        ++p;
      }
      known = p > digits;
      if (known && p < in_.size() && in_[p] == ';') ++p;
      // References to nothing, or to a C1 control, mean the Windows-1252 character as browsers do.
      if (code == 0 || code > 0x10FFFF) code = ReplacementCharacter;
      if (code >= 0x80 && code < 0xA0) code = Windows1252CodePoint(static_cast<std::uint8_t>(code));
    } else {
      const std::size_t start = p;
      while (p < in_.size() && p - start < 32 && (IsAsciiLetter(in_[p]) || IsAsciiDigit(in_[p])))
        ++p;
      if (p < in_.size() && in_[p] == ';' && p > start) {
        const std::string name(in_.substr(start, p - start));
        const TNamedEntity* end = NamedEntities + NamedEntityCount;
        const TNamedEntity* found = std::lower_bound(
            NamedEntities, end, name, [](const TNamedEntity& entity, const std::string& value) {
              return std::strcmp(entity.Name, value.c_str()) < 0;
            });
        if (found != end && name == found->Name) {
          code = found->Code;
          known = true;
          ++p;
        }
      }
    }
    if (!known) {
      Byte('&');
      ++pos_;
      return;
    }
    pos_ = p;
    if (code == 0xA0 || code == ' ' || code == '\t' || code == '\n' || code == '\r')
      Blank();
    else
      AppendUtf8(out_, code);
  }

  TByteSource& source_;
  bool utf8_;
  bool checkUtf8_;
  bool skipDescription_;
  bool checking_ = false;  // the bytes read are checked to be UTF-8
  const TTextOut& sink_;
  bool enough_ = false;  // the sink wants no more
  TUtf8Check check_;
  std::string window_;
  std::string_view in_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  bool badUtf8_ = false;
  char quote_ = 0;  // the quote of an attribute value a tag is inside
  std::string out_;
  char flushedLast_ = 0;
  bool flushedAny_ = false;
};

}  // namespace

namespace {

std::string PageText(std::string_view page) {
  std::string text;
  const TTextOut out = [&](std::string_view piece) {
    text += piece;
    return false;
  };
  TWholeSource source(page);
  THtmlTextReader(source, IsValidUtf8(page), false, false, out).Run();
  return text;
}

}  // namespace

std::string HtmlVisibleText(std::string_view html) {
  const std::size_t start = html.find('<');
  return PageText(start == std::string_view::npos ? html : html.substr(start));
}

std::string HtmlDocumentText(std::string_view html) { return PageText(html); }

bool ReadHtmlText(TByteSource& source, bool utf8, const TTextOut& out) {
  return THtmlTextReader(source, utf8, utf8, true, out).Run();
}

}  // namespace kestrix
