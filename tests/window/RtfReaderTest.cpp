#include "support/EncodedImage.h"
#include "window/RtfReader.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <string>

#include <gtest/gtest.h>

namespace kestrix {
namespace {

using test::Encoded;

QString PlainText(const std::string& rtf) {
  QTextDocument document;
  LoadRtf(document, rtf);
  return document.toPlainText();
}

// The character format at the first occurrence of `word`.
QTextCharFormat FormatOf(QTextDocument& document, const QString& word) {
  QTextCursor found = document.find(word);
  EXPECT_FALSE(found.isNull()) << word.toStdString();
  QTextCursor at(&document);
  at.setPosition(found.selectionStart() + 1);
  return at.charFormat();
}

const char kNewClipboardTemplate[] =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl {\\f0\\fnil\\fcharset204{\\*\\fname "
    "Times New Roman;}Times New Roman Cyr;}}\r\n"
    "\\uc1\\pard\\ulnone\\f0\\fs20\\par\r\n"
    "}\r\n";

TEST(LoadRtf, PlainTextOfDocuments) {
  struct TCase {
    const char* Name;
    std::string Rtf;
    QString Text;
  };
  const TCase cases[] = {
      {"plain", "{\\rtf1\\ansi Hello world}", "Hello world"},
      {"paragraphs", "{\\rtf1 one\\par two\\par}", "one\ntwo"},
      {"empty_paragraph_kept", "{\\rtf1 one\\par\\par two}", "one\n\ntwo"},
      {"line_and_tab", "{\\rtf1 a\\line b\\tab c}", "a\nb\tc"},
      {"escaped_braces", "{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
      {"crlf_ignored", "{\\rtf1 a\r\nb}", "ab"},
      {"hex_default_1252", "{\\rtf1\\ansi caf\\'e9 \\'80}", QString::fromUtf8("café €")},
      {"cp1251_word", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}",
       QString::fromUtf8("Привет")},
      {"cp1250", "{\\rtf1\\ansi\\ansicpg1250 \\'b9\\'9a}", QString::fromUtf8("ąš")},
      {"cp1253", "{\\rtf1\\ansi\\ansicpg1253 \\'e1\\'e2}", QString::fromUtf8("αβ")},
      {"cp866", "{\\rtf1\\ansi\\ansicpg866 \\'a0\\'af}", QString::fromUtf8("ап")},
      {"unknown_code_page_as_1252", "{\\rtf1\\ansi\\ansicpg4242 \\'e9}", QString::fromUtf8("é")},
      {"font_charset_wins",
       "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f1\\fcharset204 Arial;}}\\f1\\'c0\\f0\\'c0}",
       QString::fromUtf8("АÀ")},
      {"unicode_with_fallback", "{\\rtf1 \\u1046?x}", QString::fromUtf8("Жx")},
      {"unicode_negative", "{\\rtf1 \\u-3913?}", QString(QChar(0xF0B7))},
      {"unicode_skip_two", "{\\rtf1\\uc2 \\u1046\\'3f\\'3fz}", QString::fromUtf8("Жz")},
      {"unicode_skip_stops_at_brace", "{\\rtf1\\uc3 \\u1046{a}b}", QString::fromUtf8("Жab")},
      {"unicode_skip_zero", "{\\rtf1\\uc0 \\u1046 x}", QString::fromUtf8("Жx")},
      {"skipped_tables",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
       "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}Body}",
       "Body"},
      {"ignorable_destination", "{\\rtf1 a{\\*\\generator Word;}{\\*\\unknownthing junk{x}}b}",
       "ab"},
      {"unknown_destination_shown", "{\\rtf1 a{\\unknownthing c}b}", "acb"},
      {"field_result", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", "link"},
      {"hidden_text", "{\\rtf1 a{\\v hidden}b}", "ab"},
      {"table_as_tabs",
       "{\\rtf1\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row"
       "\\trowd\\cellx1000\\cellx2000\\intbl c\\cell\\cell d\\cell\\row\\pard after}",
       "a\tb\nc\t\td\nafter"},
      {"binary_skipped", std::string("{\\rtf1 a{\\*\\blob\\bin3 }{x}b}"), "ab"},
      {"text_after_document_ignored", "{\\rtf1 a}}}b", "a"},
      {"new_clipboard_template", kNewClipboardTemplate, ""},
      // Malformed input.
      {"unbalanced_open", "{\\rtf1 a{\\b b", "ab"},
      {"stray_closing_before_document", "}}a{\\rtf1 b}", "ab"},
      {"huge_number", "{\\rtf1\\fs999999999999999999999999 x\\u99999999999?y}", "xy"},
      {"truncated_hex", "{\\rtf1 a\\'4", "a"},
      {"bad_hex", "{\\rtf1 a\\'zzb}", "azzb"},
      {"lone_backslash", "{\\rtf1 a\\", "a"},
      {"long_control_word", "{\\rtf1 a\\" + std::string(1000, 'x') + " b}", "ab"},
      {"zero_ends_text", std::string("{\\rtf1 a\0b}", 11), "a"},
      {"not_rtf", "just text", "just text"},
      {"empty", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(PlainText(c.Rtf), c.Text);
  }
}

TEST(LoadRtf, DeepNestingIsSkippedBeyondTheLimit) {
  std::string rtf = "{\\rtf1 a";
  rtf += std::string(100000, '{') + "deep" + std::string(100000, '}');
  rtf += "b}";
  EXPECT_EQ(PlainText(rtf), "ab");
  // Unclosed deep nesting ends with the input.
  EXPECT_EQ(PlainText("{\\rtf1 a" + std::string(100000, '{')), "a");
}

TEST(LoadRtf, CharacterFormats) {
  QTextDocument document;
  LoadRtf(document,
          "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Arial;}}"
          "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
          "\\fs24 plain {\\b bold} {\\i italic} {\\ul under\\ulnone none} {\\strike struck} "
          "{\\fs40 big} {\\f1 sans} {\\cf1 red} {\\highlight2 marked} \\b hot\\b0 cold}");
  EXPECT_EQ(document.toPlainText(),
            "plain bold italic undernone struck big sans red marked hotcold");

  EXPECT_EQ(FormatOf(document, "bold").fontWeight(), QFont::Bold);
  EXPECT_NE(FormatOf(document, "plain").fontWeight(), QFont::Bold);
  EXPECT_TRUE(FormatOf(document, "italic").fontItalic());
  EXPECT_FALSE(FormatOf(document, "bold").fontItalic());
  EXPECT_TRUE(FormatOf(document, "under").fontUnderline());
  EXPECT_FALSE(FormatOf(document, "none").fontUnderline());
  EXPECT_TRUE(FormatOf(document, "struck").fontStrikeOut());
  EXPECT_DOUBLE_EQ(FormatOf(document, "big").fontPointSize(), 20.0);
  EXPECT_DOUBLE_EQ(FormatOf(document, "plain").fontPointSize(), 12.0);
  EXPECT_EQ(FormatOf(document, "plain").fontFamilies().toStringList(), QStringList{"Times"});
  EXPECT_EQ(FormatOf(document, "sans").fontFamilies().toStringList(), QStringList{"Arial"});
  EXPECT_EQ(FormatOf(document, "red").foreground().color(), QColor(255, 0, 0));
  EXPECT_FALSE(FormatOf(document, "plain").hasProperty(QTextFormat::ForegroundBrush));
  EXPECT_EQ(FormatOf(document, "marked").background().color(), QColor(0, 0, 255));
  EXPECT_EQ(FormatOf(document, "hot").fontWeight(), QFont::Bold);
  EXPECT_NE(FormatOf(document, "cold").fontWeight(), QFont::Bold);
}

TEST(LoadRtf, NewClipboardTemplateIsOneEmptyParagraph) {
  QTextDocument document;
  LoadRtf(document, kNewClipboardTemplate);
  EXPECT_EQ(document.blockCount(), 1);
  EXPECT_TRUE(document.isEmpty());
}

TEST(LoadRtf, ReplacesEarlierContents) {
  QTextDocument document;
  LoadRtf(document, "{\\rtf1 first}");
  LoadRtf(document, "{\\rtf1 second}");
  EXPECT_EQ(document.toPlainText(), "second");
}

std::string Hex(const QByteArray& bytes) { return bytes.toHex().toStdString(); }

// The images the document shows, in order.
std::vector<QTextImageFormat> Images(const QTextDocument& document) {
  std::vector<QTextImageFormat> images;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat())
        images.push_back(it.fragment().charFormat().toImageFormat());
  return images;
}

TEST(LoadRtf, EmbeddedPictures) {
  QImage red(4, 3, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  QImage blue(2, 2, QImage::Format_RGB32);
  blue.fill(qRgb(0, 0, 255));
  const QByteArray png = Encoded(red, "PNG");
  const std::string rtf =
      "{\\rtf1 a{\\*\\shppict{\\pict{\\*\\blipuid "
      "0123}\\pngblip\\picw4\\pich3\\picwgoal1500\\pichgoal450 " +
      Hex(png).substr(0, 20) + "\r\n" + Hex(png).substr(20) +
      "}}{\\nonshppict{\\pict\\wmetafile8 0102}}b"
      "{\\pict\\jpegblip " +
      Hex(Encoded(blue, "JPEG")) +
      "}"
      "{\\pict\\pngblip\\bin" +
      std::to_string(png.size()) + " " + png.toStdString() +
      "}"
      "{\\pict\\pngblip 00ff}c}";
  QTextDocument document;
  LoadRtf(document, rtf);
  EXPECT_EQ(document.toPlainText().remove(QChar::ObjectReplacementCharacter), "abc");
  const auto images = Images(document);
  ASSERT_EQ(images.size(),
            3u);  // png, jpeg, binary png; the metafile and the broken one are not shown
  EXPECT_DOUBLE_EQ(images[0].width(), 100.0);  // 1500 twips
  EXPECT_DOUBLE_EQ(images[0].height(), 30.0);
  EXPECT_DOUBLE_EQ(images[1].width(), 2.0);
  const QImage first =
      document.resource(QTextDocument::ImageResource, QUrl(images[0].name())).value<QImage>();
  ASSERT_EQ(first.size(), QSize(4, 3));
  EXPECT_EQ(first.pixel(3, 2), qRgb(255, 0, 0));
  const QImage third =
      document.resource(QTextDocument::ImageResource, QUrl(images[2].name())).value<QImage>();
  EXPECT_EQ(third.size(), QSize(4, 3));
}

}  // namespace
}  // namespace kestrix
