#include "search/HtmlText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/FieldText.h"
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

class THtmlTextReader {
 public:
  explicit THtmlTextReader(std::string_view html) : in_(html), utf8_(IsValidUtf8(html)) {
    out_.reserve(html.size());
  }

  std::string Run() {
    while (pos_ < in_.size()) {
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
    if (!out_.empty() && out_.back() == ' ') out_.pop_back();
    return std::move(out_);
  }

 private:
  void Blank() {
    if (!out_.empty() && out_.back() != ' ') out_ += ' ';
  }

  // Text up to the next markup, reference or white space, taken whole.
  void TextRun() {
    static const auto ends = [] {
      std::array<bool, 256> table{};
      for (unsigned char c : {'<', '&', ' ', '\t', '\r', '\n', '\f'}) table[c] = true;
      return table;
    }();
    std::size_t end = pos_;
    while (end < in_.size() && !ends[static_cast<unsigned char>(in_[end])]) ++end;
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
    const std::size_t found = in_.find(end, pos_);
    pos_ = found == std::string_view::npos ? in_.size() : found + end.size();
  }

  // Moves past the ">" that ends a tag, stepping over quoted attribute values.
  void SkipTagRest() {
    char quote = 0;
    for (; pos_ < in_.size(); ++pos_) {
      const char c = in_[pos_];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        ++pos_;
        return;
      }
    }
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
    while (end < in_.size() && (IsAsciiLetter(in_[end]) || IsAsciiDigit(in_[end]))) {
      if (name.size() < 16) name += Lower(in_[end]);
      ++end;
    }
    pos_ = end;
    SkipTagRest();
    if (IsBlockElement(name)) Blank();
    if (!closing && IsHiddenElement(name)) SkipElementContents(name);
  }

  // Moves past the closing tag of a script, style or title element.
  void SkipElementContents(const std::string& name) {
    const std::string closing = "</" + name;
    while (pos_ < in_.size()) {
      const std::size_t found = in_.find("</", pos_);
      if (found == std::string_view::npos) {
        pos_ = in_.size();
        return;
      }
      pos_ = found + 2;
      if (StartsWithNoCase(in_, found, closing)) {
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

  std::string_view in_;
  bool utf8_;
  std::size_t pos_ = 0;
  std::string out_;
};

}  // namespace

std::string HtmlVisibleText(std::string_view html) {
  const std::size_t start = html.find('<');
  return THtmlTextReader(start == std::string_view::npos ? html : html.substr(start)).Run();
}

}  // namespace kestrix
