#include "support/EncodedImage.h"
#include "window/RtfReader.h"
#include "search/RtfCases.h"
#include "search/RtfText.h"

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

// The text the viewer shows, line and paragraph separators as line ends.
std::string ViewerText(const std::string& rtf) {
  QTextDocument document;
  LoadRtf(document, rtf);
  QString text = document.toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text.toStdString();
}

// One table for both readers: the viewer shows what the search finds.
TEST(LoadRtf, ShowsWhatTheSearchFinds) {
  for (const test::TRtfCase& c : test::RtfCases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ViewerText(c.Rtf), c.Text);
    EXPECT_EQ(test::RtfShownText(RtfVisibleText(c.Rtf)), c.Text);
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

// A font's name is bytes in the font's own charset.
TEST(LoadRtf, FontNameInItsCharset) {
  QTextDocument document;
  LoadRtf(document,
          "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset204 \\'c0\\'f0\\'e8\\'e0\\'eb;}"
          "{\\f1\\fcharset0 Caf\\'e9 ;}}\\f0 cyr \\f1 west}");
  EXPECT_EQ(FormatOf(document, "cyr").fontFamilies().toStringList(),
            QStringList{QString::fromUtf8("Ариал")});
  EXPECT_EQ(FormatOf(document, "west").fontFamilies().toStringList(),
            QStringList{QString::fromUtf8("Café")});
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
