#pragma once
// The text an HTML page shows: what a search looks through in an "HTML Format" clipboard.
#include <functional>
#include <string>
#include <string_view>

namespace kestrix {

// The visible text of `html` as UTF-8: tags, comments, declarations and the contents of script,
// style and title elements left out; character references decoded; runs of white space as one
// blank; a blank where a block element (a paragraph, a cell, a line break) parts two words. An
// "HTML Format" description before the first "<" is left out, as the viewer leaves it out; bytes
// that are not UTF-8 are read as Windows-1252. Any input is read to its end.
std::string HtmlVisibleText(std::string_view html);
// The same text of an HTML document as a program offers it: it carries no description, so text
// before its first tag is the page's own and is kept.
std::string HtmlDocumentText(std::string_view html);

class TByteSource;
// The same text read from `source` (the description before the first "<" of its first 64 KB left
// out) and given to `out` in pieces, with bounded memory, until `out` returns true. With `utf8`,
// the page is read as UTF-8 and checked to be: false when a byte is not (reading stops there; the
// page is then read again without `utf8`, as Windows-1252).
bool ReadHtmlText(TByteSource& source, bool utf8, const std::function<bool(std::string_view)>& out);

}  // namespace kestrix
