#pragma once
// Our own reader of Rich Text: fills a QTextDocument with the text, the character formats the
// viewer shows (bold, italic, underline, strike-out, size, font, colours), paragraphs, simple
// tables as tab-separated lines, and embedded PNG, JPEG and DIB pictures.
#include <QTextDocument>

#include <string_view>

namespace kestrix {

// Replaces the document's contents with the RTF text. Any input is read to its end without
// failing: malformed control words, unbalanced braces and oversized numbers are tolerated,
// and groups nested deeper than an internal limit are skipped.
void LoadRtf(QTextDocument& document, std::string_view rtf);

}  // namespace kestrix
