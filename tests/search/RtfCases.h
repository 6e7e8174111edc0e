#pragma once
// Rich Text documents and the text they show, one table for both readers of it: the search's
// plain text and the viewer's document. The text is given as the search reads it; where a row
// or the document ends, trailing cell and paragraph ends are layout, not text (see
// RtfShownText).
#include <string>
#include <string_view>

namespace kestrix::test {

struct TRtfCase {
  const char* Name;
  std::string Rtf;
  std::string Text;
};

inline const TRtfCase RtfCases[] = {
    {"plain", "{\\rtf1\\ansi Hello world}", "Hello world"},
    {"paragraphs", "{\\rtf1 one\\par two\\par}", "one\ntwo"},
    {"empty_paragraph_kept", "{\\rtf1 one\\par\\par two}", "one\n\ntwo"},
    {"line_and_tab", "{\\rtf1 a\\line b\\tab c}", "a\nb\tc"},
    {"symbols", "{\\rtf1 a\\~b\\_c\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
     "a\u00A0b\u2011c\u2014\u2013\u2022\u2018\u2019\u201C\u201D"},
    {"escaped_braces", "{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
    {"crlf_ignored", "{\\rtf1 a\r\nb}", "ab"},
    {"escaped_newline_is_a_paragraph", "{\\rtf1 a\\\nb}", "a\nb"},
    // Bytes in the document's code page.
    {"hex_default_1252", "{\\rtf1\\ansi caf\\'e9 \\'80}", "café €"},
    {"raw_byte_1252", "{\\rtf1\\ansi caf\xE9}", "café"},
    {"cp1251_word", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \\'e9}", "Привет й"},
    {"cp1251_raw_bytes", "{\\rtf1\\ansi\\ansicpg1251 \xCF\xF0\xE8\xE2\xE5\xF2}", "Привет"},
    {"cp1250", "{\\rtf1\\ansi\\ansicpg1250 \\'b9\\'9a}", "ąš"},
    {"cp1253", "{\\rtf1\\ansi\\ansicpg1253 \\'e1\\'e2}", "αβ"},
    {"cp866", "{\\rtf1\\ansi\\ansicpg866 \\'a0\\'af}", "ап"},
    {"koi8r", "{\\rtf1\\ansi\\ansicpg20866 \\'ca}", "й"},
    {"mac", "{\\rtf1\\mac \\'8e}", "é"},
    {"utf8_code_page", "{\\rtf1\\ansi\\ansicpg65001 \\'d0\\'b9\\'ff}", "й\uFFFD"},
    {"unknown_code_page_as_1252", "{\\rtf1\\ansi\\ansicpg4242 \\'e9}", "é"},
    // Two-byte code pages: a character may be two escapes, or an escape and a plain byte.
    {"cp932_escapes", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0}", "あ"},
    {"cp932_plain_trail_byte", "{\\rtf1\\ansi\\ansicpg932 \\'83A}", "ア"},
    {"cp936", "{\\rtf1\\ansi\\ansicpg936 \\'c4\\'e3}", "你"},
    {"cp949", "{\\rtf1\\ansi\\ansicpg949 \\'b0\\'a1}", "가"},
    {"cp950", "{\\rtf1\\ansi\\ansicpg950 \\'a4\\'40}", "一"},
    {"cp932_lone_lead_byte", "{\\rtf1\\ansi\\ansicpg932 a\\'82\\par b}", "a\uFFFD\nb"},
    // The font's \fcharset wins over the document's code page.
    {"font_charset_wins",
     "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f1\\fcharset204 Arial;}}\\f1\\'c0\\f0\\'c0}", "АÀ"},
    {"default_font_charset",
     "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Times New Roman Cyr;}}\\'e9\\'ee}",
     "йо"},
    {"font_code_page", "{\\rtf1\\ansi{\\fonttbl{\\f2\\cpg1253 Greek;}}\\f2\\'e1}", "α"},
    {"font_ends_with_group", "{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset204 A;}}{\\f1\\'e9}\\'e9}",
     "йé"},
    {"plain_resets_font", "{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset204 A;}}\\f1\\'e9\\plain\\'e9}",
     "йé"},
    // Unicode characters and their fallbacks.
    {"unicode_with_fallback", "{\\rtf1 \\u1046?x}", "Жx"},
    {"unicode_negative", "{\\rtf1 \\u-3913?}", "\uF0B7"},
    {"unicode_surrogate_pair", "{\\rtf1\\uc1\\u246?l \\u-10179?\\u-8704?}", "öl \U0001F600"},
    {"unicode_lone_surrogate", "{\\rtf1 \\u-10179?x}", "\uFFFDx"},
    {"unicode_skip_two", "{\\rtf1\\uc2 \\u1046\\'3f\\'3fz}", "Жz"},
    {"unicode_skip_stops_at_brace", "{\\rtf1\\uc3 \\u1046{a}b}", "Жab"},
    {"unicode_skip_zero", "{\\rtf1\\uc0 \\u1046 x}", "Жx"},
    {"unicode_skip_is_per_group", "{\\rtf1{\\uc0\\u1046}\\u1046?x}", "ЖЖx"},
    // Groups that hold no text of the document.
    {"skipped_tables",
     "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
     "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}Body}",
     "Body"},
    {"formats_in_text",
     "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Secret Sans;}}"
     "{\\colortbl;\\red255\\green0\\blue0;}\\f0\\fs24 Hello \\b world\\b0\\par}",
     "Hello world"},
    {"ignorable_destination", "{\\rtf1 a{\\*\\generator Word;}{\\*\\unknownthing junk{x}}b}", "ab"},
    {"unknown_destination_shown", "{\\rtf1 a{\\unknownthing c}b}", "acb"},
    {"field_result", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", "link"},
    {"hidden_text", "{\\rtf1 a{\\v hidden\\par\\emdash\\u1046?}b\\v c\\v0 d}", "abd"},
    {"picture_is_no_text", "{\\rtf1{\\pict\\pngblip 89504e47}{\\v hidden}\\v0 seen}", "seen"},
    {"nested_groups", "{\\rtf1 a{b{\\b c{\\i d}}e}{{{f}}}g}", "abcdefg"},
    {"table_as_tabs",
     "{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row"
     "\\trowd\\cellx1000\\cellx2000\\intbl c\\cell\\cell d\\cell\\row\\pard after}",
     "a\tb\nc\t\td\nafter"},
    {"binary_skipped", "{\\rtf1 a{\\*\\blob\\bin3 }{x}b}", "ab"},
    {"binary_in_text", "{\\rtf1 x\\bin4 \\abcy}", "xy"},
    {"text_after_document_ignored", "{\\rtf1 a}}}b", "a"},
    {"new_clipboard_template",
     "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl {\\f0\\fnil\\fcharset204{\\*\\fname "
     "Times New Roman;}Times New Roman Cyr;}}\r\n"
     "\\uc1\\pard\\ulnone\\f0\\fs20\\par\r\n"
     "}\r\n",
     ""},
    // Malformed input.
    {"unbalanced_open", "{\\rtf1 a{\\b b", "ab"},
    {"stray_closing_before_document", "}}a{\\rtf1 b}", "ab"},
    {"huge_number", "{\\rtf1\\fs999999999999999999999999 x\\u99999999999?y}", "xy"},
    {"truncated_hex", "{\\rtf1 a\\'4", "a"},
    {"truncated_after_escape", "{\\rtf1\\ansicpg1251 \\'e9", "й"},
    {"truncated_in_font_table", "{\\rtf1{\\fonttbl{\\f0\\fcharset204 Ari", ""},
    {"bad_hex", "{\\rtf1 a\\'zzb}", "azzb"},
    {"lone_backslash", "{\\rtf1 a\\", "a"},
    {"long_control_word", "{\\rtf1 a\\" + std::string(1000, 'x') + " b}", "ab"},
    {"zero_ends_text", std::string("{\\rtf1 a\0b}", 11), "a"},
    {"not_rtf", "just text", "just text"},
    {"empty", "", ""},
};

// Both readers' text with the layout left out: a tab before a line end (the row's last cell
// end) and line ends at the end (the last paragraph mark) open nothing in the viewer.
inline std::string RtfShownText(std::string text) {
  for (std::size_t at; (at = text.find("\t\n")) != std::string::npos;) text.erase(at, 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\t')) text.pop_back();
  return text;
}

}  // namespace kestrix::test
