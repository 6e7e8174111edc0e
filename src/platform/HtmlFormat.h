#pragma once
// The "HTML Format" clipboard layout: a description header (Version, StartHTML, EndHTML,
// StartFragment, EndFragment as byte offsets) followed by the HTML document.
#include <string>
#include <string_view>

namespace kestrix {

// The header is 105 bytes: every offset is written with ten digits.
inline constexpr std::size_t HtmlFormatHeaderSize = 105;

// "HTML Format" data for an HTML document (UTF-8), ending in one zero byte. The fragment is
// what lies between <!--StartFragment--> and <!--EndFragment--> when the document marks it, else
// the body's contents, else the whole document. The document's bytes are kept as they are.
std::string MakeHtmlFormat(std::string_view html);

// The HTML document of "HTML Format" data: the bytes from StartHTML to EndHTML. Offsets that do
// not fit the data fall back to the fragment, then to everything after the header; data
// without a header is taken as HTML itself. Stops at a zero byte.
std::string HtmlFromHtmlFormat(std::string_view data);

}  // namespace kestrix
