#include "window/HtmlNesting.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

namespace kestrix {

namespace {

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == ':';
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Elements that never hold others, and those whose end tag a page may leave out: counting them
// would make long ordinary pages look deep.
bool IsUncounted(const std::string& name) {
  static constexpr std::array<std::string_view, 34> names = {
      "area",  "base",   "br",       "col",      "embed", "hr",       "img",   "input",   "link",
      "meta",  "param",  "source",   "track",    "wbr",   "basefont", "frame", "isindex", "keygen",
      "p",     "li",     "dt",       "dd",       "td",    "th",       "tr",    "thead",   "tbody",
      "tfoot", "option", "optgroup", "colgroup", "html",  "head",     "body"};
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements whose contents are text up to their end tag, never markup.
bool IsRawText(const std::string& name) {
  return name == "script" || name == "style" || name == "textarea" || name == "title" ||
         name == "xmp";
}

// The end of the tag that starts at `lt` (one past its '>'), minding quoted attribute values;
// npos when the text ends first.
std::size_t TagEnd(std::string_view html, std::size_t lt) {
  char quote = 0;
  for (std::size_t i = lt + 1; i < html.size(); ++i) {
    const char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Where the end tag `</name` of a raw-text element begins, or the end of the text.
std::size_t RawTextEnd(std::string_view html, std::size_t from, const std::string& name) {
  for (std::size_t i = html.find("</", from); i != std::string_view::npos;
       i = html.find("</", i + 2)) {
    if (Lower(html.substr(i + 2, name.size())) == name) return i;
  }
  return html.size();
}

}  // namespace

std::string LimitHtmlNesting(std::string_view html, int maxDepth) {
  struct TOpen {
    std::string Name;
    bool Kept;
  };
  std::vector<TOpen> open;
  // How many of each name are open: an end tag that matches none is passed on without a search
  // through the whole stack, so hostile pages cost no more than a walk through them.
  std::unordered_map<std::string, int> openCount;
  int keptDepth = 0;
  std::string out;
  out.reserve(html.size());
  std::size_t i = 0;
  while (i < html.size()) {
    const std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(html.substr(i));
      break;
    }
    out.append(html.substr(i, lt - i));
    if (html.substr(lt, 4) == "<!--") {
      const std::size_t close = html.find("-->", lt + 4);
      const std::size_t end = close == std::string_view::npos ? html.size() : close + 3;
      out.append(html.substr(lt, end - lt));
      i = end;
      continue;
    }
    const std::size_t end = TagEnd(html, lt);
    if (end == std::string_view::npos) {
      out.append(html.substr(lt));
      break;
    }
    const std::string_view tag = html.substr(lt, end - lt);
    const bool closing = tag.size() > 1 && tag[1] == '/';
    std::size_t nameEnd = closing ? 2 : 1;
    while (nameEnd < tag.size() && IsNameChar(tag[nameEnd])) ++nameEnd;
    const std::string name = Lower(tag.substr(closing ? 2 : 1, nameEnd - (closing ? 2 : 1)));
    i = end;
    if (name.empty()) {  // <!DOCTYPE>, <?xml?>, a lone "<"
      out.append(tag);
      continue;
    }
    if (closing) {
      auto count = openCount.find(name);
      if (count == openCount.end() || count->second == 0) {
        out.append(tag);
        continue;
      }
      auto match =
          std::find_if(open.rbegin(), open.rend(), [&](const TOpen& o) { return o.Name == name; });
      if (match == open.rend()) {
        out.append(tag);
        continue;
      }
      const bool kept = match->Kept;
      // Everything opened inside it ends with it, as the browser would end it.
      for (auto it = open.rbegin(); it != std::next(match); ++it) {
        keptDepth -= it->Kept ? 1 : 0;
        --openCount[it->Name];
      }
      open.erase(std::prev(match.base()), open.end());
      if (kept) out.append(tag);
      continue;
    }
    const bool selfClosing = tag.size() >= 2 && tag[tag.size() - 2] == '/';
    if (IsRawText(name) && !selfClosing) {
      const std::size_t rawEnd = RawTextEnd(html, end, name);
      out.append(tag);
      out.append(html.substr(end, rawEnd - end));
      i = rawEnd;
      continue;
    }
    if (selfClosing || IsUncounted(name)) {
      out.append(tag);
      continue;
    }
    const bool kept = keptDepth < maxDepth;
    open.push_back({name, kept});
    ++openCount[name];
    if (kept) {
      ++keptDepth;
      out.append(tag);
    }
  }
  return out;
}

}  // namespace kestrix
