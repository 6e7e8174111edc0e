#pragma once
// The code pages a Rich Text document names for its bytes, read without the toolkit.
#include <string>
#include <string_view>

namespace kestrix {

inline constexpr int Windows1252 = 1252;
inline constexpr int Utf8CodePage = 65001;

// The code page of a font's \fcharset, or 0 when the charset follows the document's code page
// (ANSI, default and symbol).
int CodePageOfCharset(int charset);

// Appends `bytes`, text in `codePage`, to `out` as UTF-8. A code page without a table here reads
// as Windows-1252. In a two-byte code page a lead byte without a valid trail byte gives U+FFFD
// and the byte after it is read again on its own; ill-formed UTF-8 gives U+FFFD.
void AppendCodePageText(std::string& out, std::string_view bytes, int codePage);

}  // namespace kestrix
