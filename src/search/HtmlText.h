#pragma once
// The text an HTML page shows: what a search looks through in an "HTML Format" clipboard.
#include <string>
#include <string_view>

namespace kestrix {

// The visible text of `html` as UTF-8: tags, comments, declarations and the contents of script,
// style and title elements left out; character references decoded; runs of white space as one
// blank; a blank where a block element (a paragraph, a cell, a line break) parts two words. An
// "HTML Format" description before the first "<" is left out, as the viewer leaves it out; bytes
// that are not UTF-8 are read as Windows-1252. Any input is read to its end.
std::string HtmlVisibleText(std::string_view html);

}  // namespace kestrix
