// The text a search sees in HTML and RTF: what the page shows, never the markup around it.
#include <gtest/gtest.h>

#include <string>

#include "search/HtmlText.h"
#include "search/RtfText.h"
#include "search/RtfCases.h"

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

// A document as a program offers it has no description: the words before its first tag are its
// own, and the rest is read as the search reads a page.
TEST(HtmlTextTest, AnOfferedDocumentKeepsItsTextBeforeTheFirstTag) {
  const struct {
    const char* Html;
    const char* Text;
  } cases[] = {
      {"from <b>wl-copy</b> html", "from wl-copy html"},
      {"  plain words only ", "plain words only"},
      {"<p>from <b>wl-copy</b> html</p>", "from wl-copy html"},
      {"<meta charset='utf-8'><img src=\"https://example.org/a.png\" alt=\"a\">", ""},
      {"Fish &amp; chips<br>&#233;t&eacute;", "Fish & chips été"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlDocumentText(c.Html), c.Text) << c.Html;
}

// The viewer's document is checked against the same table in tests/window/RtfReaderTest.cpp.
TEST(RtfTextTest, KeepsWhatTheViewerShows) {
  for (const test::TRtfCase& c : test::RtfCases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(test::RtfShownText(RtfVisibleText(c.Rtf)), c.Text);
  }
  // Paragraph and cell ends are kept as the search's line and field breaks.
  EXPECT_EQ(RtfVisibleText("{\\rtf1 a\\tab b\\cell c\\line d\\par}"), "a\tb\tc\nd\n");
}

TEST(RtfTextTest, DeepNestingIsReadWithoutEnd) {
  const std::string deep =
      "{\\rtf1 a" + std::string(100000, '{') + "deep" + std::string(100000, '}') + "b}";
  EXPECT_EQ(RtfVisibleText(deep), "ab");
}

}  // namespace
}  // namespace kestrix
