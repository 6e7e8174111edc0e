#pragma once
// The text a Rich Text document shows: what a search looks through in an RTF clipboard.
#include <functional>
#include <string>
#include <string_view>

namespace kestrix {

// The text of `rtf` as UTF-8, as the viewer shows it: control words left out, and with them the
// groups that hold no text of the document (font, colour and style tables, document information,
// pictures, field instructions, "\*" destinations) and hidden text. Bytes are read in the code page
// of the document or of the font in force, "\uN" as the Unicode character N (surrogate pairs
// joined); paragraph, line and row ends give a line break, tabs and cell ends a tab. Any input is
// read to its end without failing.
std::string RtfVisibleText(std::string_view rtf);

class TByteSource;
// The same text read from `source` and given to `out` in pieces, with bounded memory, until `out`
// returns true.
void ReadRtfText(TByteSource& source, const std::function<bool(std::string_view)>& out);

}  // namespace kestrix
