// The text a search sees in HTML and RTF: what the page shows, never the markup around it.
#include <gtest/gtest.h>

#include <string>

#include "search/HtmlText.h"
#include "search/RtfText.h"

namespace kestrix {
namespace {

TEST(HtmlTextTest, KeepsWhatThePageShows) {
  const struct {
    const char* Html;
    const char* Text;
  } cases[] = {
      {"<p>Hello <b>wor</b>ld</p>", "Hello world"},
      {"<a href=\"secret.html\" title='secret'>link</a>", "link"},
      {"<img alt=\"x > y\" src=a.png>after", "after"},  // a ">" inside a quoted attribute
      {"<p>a<!-- hidden -- still > hidden -->b", "ab"},
      {"<script>var secret = '<p>';</script>shown<style>p { color: red }</style>", "shown"},
      {"<SCRIPT type=x>secret</SCRIPT >shown", "shown"},
      {"<title>secret</title>shown", "shown"},
      {"<!DOCTYPE html><?xml version='1.0'?>text", "text"},
      // As in the viewer, the page begins at its first "<".
      {"Version:0.9 StartHTML:42 <b>bold</b>", "bold"},
      {"Fish &amp; chips &lt;3 &eacute;t&eacute; &#233;&#xE9; &#x1F600; &bogus; & x",
       "Fish & chips <3 été éé \xF0\x9F\x98\x80 &bogus; & x"},
      {"&#150;&#0;", "\xE2\x80\x93\xEF\xBF\xBD"},  // C1 numbers mean Windows-1252, 0 nothing
      {"<p>one<br>two<td>three</td>four  \n five&nbsp;six", "one two three four five six"},
      {"<p>a < b and c<3", "a < b and c<3"},
      // The "HTML Format" description before the document is no text of the page.
      {"Version:0.9\r\nStartHTML:0000000105\r\n<html><body>body</body></html>", "body"},
      {"<p>caf\xE9 <i>cr\xE8me</i>", "café crème"},  // not UTF-8: Windows-1252
      {"<script>never closed", ""},
      {"<p unterminated", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlVisibleText(c.Html), c.Text) << c.Html;
}

TEST(RtfTextTest, KeepsWhatTheViewerShows) {
  const struct {
    const char* Rtf;
    const char* Text;
  } cases[] = {
      {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Secret Sans;}}"
       "{\\colortbl;\\red255\\green0\\blue0;}\\f0\\fs24 Hello \\b world\\b0\\par}",
       "Hello world\n"},
      {"{\\rtf1{\\stylesheet{\\s0 Normal secret;}}{\\info{\\title secret}{\\author x}}body}",
       "body"},
      {"{\\rtf1{\\*\\generator secret;}{\\*\\unknown secret}shown}", "shown"},
      {"{\\rtf1 caf\\'e9 \\'80}", "café €"},
      {"{\\rtf1\\uc1\\u246?l \\u-10179?\\u-8704?}", "öl \xF0\x9F\x98\x80"},
      {"{\\rtf1\\uc0\\u228 x}", "äx"},
      {"{\\rtf1 a\\tab b\\cell c\\line d}", "a\tb\tc\nd"},
      {"{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"secret\"}{\\fldrslt shown}}}", "shown"},
      {"{\\rtf1{\\pict\\pngblip 89504e47}{\\v hidden}\\v0 seen}", "seen"},
      {"{\\rtf1 \\{braces\\} \\\\ back}", "{braces} \\ back"},
      {"{\\rtf1 x\\bin4 \\abcy}", "xy"},
      {"{\\rtf1 doc}after the document", "doc"},
      {"}}}{\\rtf1 stray", "stray"},
      {"{\\rtf1 cut\\'4", "cut"},
  };
  for (const auto& c : cases) EXPECT_EQ(RtfVisibleText(c.Rtf), c.Text) << c.Rtf;
}

TEST(RtfTextTest, DeepNestingIsReadWithoutEnd) {
  const std::string deep =
      "{\\rtf1 a" + std::string(100000, '{') + "deep" + std::string(100000, '}') + "b}";
  EXPECT_EQ(RtfVisibleText(deep), "ab");
}

}  // namespace
}  // namespace kestrix
