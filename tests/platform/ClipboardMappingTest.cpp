// The desktop clipboard through the layer, on Qt's in-process clipboard: offers read as numbered
// formats, written back, and compared with what was offered; the DIB conversions on their own.
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "support/EncodedImage.h"
#include "platform/HtmlFormat.h"
#include "platform/linux/ClipboardMapping.h"
#include "platform/linux/DesktopServices.h"
#include "platform/SpillBuffer.h"
#include "store/BankFormat.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

using test::DibFromImage;
using test::Encoded;

struct TOffer {
  QString Type;
  QByteArray Bytes;
};

std::uint32_t Registered(const char* name) { return ProcessFormatRegistry().Register(name); }

std::string Str(const THandle& block) {
  return std::string(block.Bytes().begin(), block.Bytes().end());
}

std::string Utf16Le(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes + std::string(2, '\0');
}

QImage TestImage(QImage::Format format) {
  QImage image(5, 3, QImage::Format_ARGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      image.setPixel(
          x, y,
          qRgba(40 * x, 80 * y, 255 - 30 * x, format == QImage::Format_ARGB32 ? 50 * x + 20 : 255));
  return image.convertToFormat(format);
}

void ExpectSamePixels(const QImage& actual, const QImage& expected, const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x)
      ASSERT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << what << " at " << x << "," << y;
}

void Offer(const std::vector<TOffer>& offer) {
  auto* mime = new QMimeData;
  for (const auto& item : offer) mime->setData(item.Type, item.Bytes);
  QGuiApplication::clipboard()->setMimeData(mime);
}

std::vector<TFormatData> ReadThroughLayer() {
  const std::unique_ptr<IClipboard> clipboardOwned = TDesktopServices::OfProcess().MakeClipboard();
  IClipboard& clipboard = *clipboardOwned;
  std::vector<TFormatData> formats;
  EXPECT_TRUE(clipboard.Open());
  int count = clipboard.CountFormats();
  std::uint32_t format = 0;
  for (int i = 0; i < count; ++i) {
    format = clipboard.EnumFormats(format);
    formats.push_back({format, clipboard.GetData(format)});
  }
  EXPECT_EQ(clipboard.EnumFormats(format), 0u);
  clipboard.Close();
  return formats;
}

void WriteThroughLayer(const std::vector<TFormatData>& formats) {
  const std::unique_ptr<IClipboard> clipboardOwned = TDesktopServices::OfProcess().MakeClipboard();
  IClipboard& clipboard = *clipboardOwned;
  ASSERT_TRUE(clipboard.Open());
  ASSERT_TRUE(clipboard.Empty());
  for (const auto& f : formats) ASSERT_TRUE(clipboard.SetData(f.Format, f.Data));
  clipboard.Close();
}

std::vector<std::uint32_t> Numbers(const std::vector<TFormatData>& formats) {
  std::vector<std::uint32_t> numbers;
  for (const auto& f : formats) numbers.push_back(f.Format);
  return numbers;
}

TEST(ClipboardMapping, OffersReadAsFormatsAndComeBackUnchanged) {
  const QByteArray html =
      "<html><body><!--StartFragment--><i>x</i><!--EndFragment--></body></html>";
  const QByteArray rtf = "{\\rtf1\\ansi {\\b bold}\\par}";
  const QByteArray png = Encoded(TestImage(QImage::Format_RGB32), "PNG");
  const QByteArray bmp = Encoded(TestImage(QImage::Format_RGB888), "BMP");
  const QByteArray binary("\x00\x01\xFF\x00zz", 6);
  const std::uint32_t HTML = Registered(HtmlFormatName), RTF = Registered(RtfFormatName),
                      PNG = Registered("PNG"), CUSTOM = Registered("application/x-kestrix-test");
  struct TCase {
    std::string name;
    std::vector<TOffer> offer;
    std::vector<std::uint32_t> formats;
  } cases[] = {
      {"ascii text", {{"text/plain", "Line one\r\nLine two"}}, {CF_TEXT}},
      {"non-Latin text", {{"text/plain;charset=utf-8", "Привет, 世界"}}, {CF_TEXT}},
      {"text and HTML", {{"text/plain", "x"}, {"text/html", html}}, {CF_TEXT, HTML}},
      {"HTML first", {{"text/html", html}, {"text/plain", "x"}}, {HTML, CF_TEXT}},
      {"text and RTF", {{"text/plain", "bold"}, {"text/rtf", rtf}}, {CF_TEXT, RTF}},
      {"PNG picture", {{"image/png", png}}, {CF_DIB, PNG}},
      {"BMP picture", {{"image/bmp", bmp}}, {CF_DIB}},
      {"unknown binary type", {{"application/x-kestrix-test", binary}}, {CUSTOM}},
      {"meta-targets only", {{"TARGETS", "x"}, {"TIMESTAMP", "1"}}, {}},
      {"empty clipboard", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Offer(c.offer);
    auto formats = ReadThroughLayer();
    EXPECT_EQ(Numbers(formats), c.formats);

    WriteThroughLayer(formats);
    const QMimeData* back = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(back);
    for (const auto& item : c.offer) {
      if (item.Type.startsWith("text/plain")) {
        EXPECT_EQ(back->text(), QString::fromUtf8(item.Bytes));
      } else if (item.Type == "image/bmp") {
        ExpectSamePixels(qvariant_cast<QImage>(back->imageData()), QImage::fromData(item.Bytes),
                         c.name);
      } else if (item.Type == "TARGETS" || item.Type == "TIMESTAMP") {
        EXPECT_FALSE(back->hasFormat(item.Type));
      } else {
        EXPECT_EQ(back->data(item.Type), item.Bytes) << item.Type.toStdString();
      }
    }
    if (c.offer.empty()) {
      EXPECT_TRUE(back->formats().isEmpty());
    }
  }
}

TEST(ClipboardMapping, TextIsKeptOnceAsUtf8WithItsTerminator) {
  Offer({{"text/plain", "caf\xC3\xA9"}});
  auto formats = ReadThroughLayer();
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(Str(formats[0].Data), std::string("caf\xC3\xA9", 5) + '\0');
}

TEST(ClipboardMapping, TextInAnotherCharsetIsDecoded) {
  Offer({{"text/plain;charset=ISO-8859-1", "caf\xE9"}});
  auto formats = ReadThroughLayer();
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(Str(formats[0].Data), std::string("caf\xC3\xA9", 5) + '\0');
}

TEST(ClipboardMapping, OnlyTargetsThatAreKeptAreWorthAConversion) {
  using Names = std::vector<std::string>;
  struct TCase {
    std::string name;
    Names offered, read;
  } cases[] = {
      {"every text encoding: one, UTF-8 first",
       {"TARGETS", "UTF8_STRING", "TEXT", "STRING", "text/plain", "text/plain;charset=utf-8"},
       {"text/plain;charset=utf-8"}},
      {"only a legacy text type", {"STRING", "TEXT"}, {"STRING"}},
      {"UTF-8 named as Wayland programs name it, after another charset",
       {"text/plain;charset=utf-16", "text/plain;charset=UTF-8", "text/plain"},
       {"text/plain;charset=UTF-8"}},
      {"a quoted charset",
       {"text/plain", "text/plain; charset=\"utf-8\""},
       {"text/plain; charset=\"utf-8\""}},
      {"picture in many encodings: the PNG, at the first picture's place",
       {"TIMESTAMP", "text/html", "image/jpeg", "image/png", "image/x-ico",
        "application/x-kestrix-test"},
       {"text/html", "image/png", "application/x-kestrix-test"}},
      {"no PNG: the BMP", {"image/jpeg", "image/bmp"}, {"image/bmp"}},
      {"first HTML and RTF only",
       {"text/html", "text/rtf", "text/html;charset=utf-8", "application/rtf"},
       {"text/html", "text/rtf"}},
      {"nothing but meta targets", {"TARGETS", "MULTIPLE", "SAVE_TARGETS"}, {}},
      {"what a user needs first, the rest in the owner's order",
       {"application/x-one", "image/png", "text/rtf", "application/x-two", "text/html",
        "UTF8_STRING", "application/x-three"},
       {"UTF8_STRING", "text/html", "text/rtf", "image/png", "application/x-one",
        "application/x-two", "application/x-three"}},
  };
  for (const auto& c : cases) EXPECT_EQ(TargetsWorthReading(c.offered), c.read) << c.name;
}

// A format's bytes, held in memory or kept on disk.
std::string BytesOf(const TFormatData& format) {
  if (!format.Spilled) return Str(format.Data);
  std::string bytes(format.Spilled->Size(), '\0');
  return format.Spilled->ReadAt(0, bytes.data(), bytes.size()) ? bytes : "(unreadable)";
}

using TBlocks = std::vector<std::pair<std::uint32_t, std::string>>;
TBlocks Blocks(const std::vector<TFormatData>& formats) {
  TBlocks blocks;
  for (const TFormatData& f : formats) blocks.emplace_back(f.Format, BytesOf(f));
  return blocks;
}

// The offer as targets read from the selection, each held in memory or, with `spill`, on disk.
std::vector<TSelectionTarget> Targets(const std::vector<TOffer>& offer, bool spill) {
  std::vector<TSelectionTarget> targets;
  for (const TOffer& item : offer) {
    TSpillBuffer data(spill ? 0 : SIZE_MAX);
    EXPECT_TRUE(data.Append({reinterpret_cast<const std::uint8_t*>(item.Bytes.constData()),
                             static_cast<std::size_t>(item.Bytes.size())}));
    targets.push_back({item.Type.toStdString(), std::move(data)});
  }
  return targets;
}

// HTML with no text of its own, or with its markup offered as text too (as wl-copy offers any
// text/ type), gets the text its page shows, first; a text of its own is kept as offered; a page
// that shows none (a copied picture) gets no text. The toolkit's offers and targets read from the
// selection, in memory or kept on disk, give the same blocks.
TEST(ClipboardMapping, AnHtmlCopyHasThePagesTextAsItsPlainText) {
  const std::uint32_t HTML = Registered(HtmlFormatName);
  const QByteArray page = "<p>from <b>wl-copy</b> html</p>";
  const QByteArray picturePage = "<meta charset='utf-8'><img src=\"https://example.org/a.png\">";
  const QByteArray png = Encoded(TestImage(QImage::Format_RGB32), "PNG");
  const std::string text = std::string("from wl-copy html") + '\0';
  const std::string html = MakeHtmlFormat(page.toStdString());
  const QByteArray utf16Page("\xFF\xFE<\0i\0>\0\xE9\0t\0\xE9\0<\0/\0i\0>\0", 22);
  struct TCase {
    std::string name;
    std::vector<TOffer> offer;
    TBlocks blocks;  // CF_DIB and PNG are left out of the comparison: only their place counts
  } cases[] = {
      {"HTML alone", {{"text/html", page}}, {{CF_TEXT, text}, {HTML, html}}},
      {"the markup as text too, HTML first",
       {{"text/html", page}, {"text/plain;charset=utf-8", page}, {"TEXT", page}},
       {{CF_TEXT, text}, {HTML, html}}},
      {"the markup as text too, text first",
       {{"text/plain", page}, {"text/html", page}},
       {{CF_TEXT, text}, {HTML, html}}},
      {"a text of its own, kept in its place",
       {{"text/html", page}, {"text/plain", "its own words"}},
       {{HTML, html}, {CF_TEXT, std::string("its own words") + '\0'}}},
      {"an empty text of its own",
       {{"text/plain", ""}, {"text/html", page}},
       {{CF_TEXT, std::string(1, '\0')}, {HTML, html}}},
      {"HTML in UTF-16",
       {{"text/html", utf16Page}},
       {{CF_TEXT, "\xC3\xA9t\xC3\xA9" + std::string(1, '\0')},
        {HTML, MakeHtmlFormat("<i>\xC3\xA9t\xC3\xA9</i>")}}},
      {"a copied picture",
       {{"text/html", picturePage}, {"image/png", png}},
       {{HTML, MakeHtmlFormat(picturePage.toStdString())}, {CF_DIB, ""}, {Registered("PNG"), ""}}},
      {"a copied picture's markup as text",
       {{"text/html", picturePage}, {"text/plain", picturePage}},
       {{HTML, MakeHtmlFormat(picturePage.toStdString())}}},
  };
  auto comparable = [](TBlocks blocks) {
    for (auto& [format, bytes] : blocks)
      if (format == CF_DIB || format == Registered("PNG")) bytes.clear();
    return blocks;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData mime;
    for (const auto& item : c.offer) mime.setData(item.Type, item.Bytes);
    EXPECT_EQ(comparable(Blocks(FormatsFromMime(mime, ProcessFormatRegistry()))), c.blocks);
    for (bool spill : {false, true})
      EXPECT_EQ(
          comparable(Blocks(FormatsFromTargets(Targets(c.offer, spill), ProcessFormatRegistry()))),
          c.blocks)
          << (spill ? "kept on disk" : "in memory");
  }
}

// An address inside the copying program means nothing anywhere else: it is neither read nor kept.
TEST(ClipboardMapping, AnAddressInsideTheCopyingProgramIsLeftOut) {
  EXPECT_EQ(TargetsWorthReading({"GTK_TEXT_BUFFER_CONTENTS", "UTF8_STRING"}),
            std::vector<std::string>{"UTF8_STRING"});
  Offer({{"GTK_TEXT_BUFFER_CONTENTS", QByteArray("\x10\x32\x7f\x55\0\0\0\0", 8)},
         {"text/plain", "words"}});
  EXPECT_EQ(Blocks(ReadThroughLayer()), (TBlocks{{CF_TEXT, std::string("words") + '\0'}}));
}

TEST(ClipboardMapping, PictureKeepsSizeAndDepthOfThePng) {
  struct TCase {
    QImage::Format format;
    int bits;
  } cases[] = {
      {QImage::Format_RGB32, 24}, {QImage::Format_ARGB32, 32}, {QImage::Format_Grayscale8, 8}};
  for (const auto& c : cases) {
    QImage image = TestImage(c.format);
    Offer({{"image/png", Encoded(image, "PNG")}});
    auto formats = ReadThroughLayer();
    ASSERT_GE(formats.size(), 1u);
    const auto& dib = formats[0].Data.Bytes();
    ASSERT_GE(dib.size(), 40u);
    std::int32_t width, height;
    std::uint16_t bits;
    std::memcpy(&width, dib.data() + 4, 4);
    std::memcpy(&height, dib.data() + 8, 4);
    std::memcpy(&bits, dib.data() + 14, 2);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(bits, c.bits);
    ExpectSamePixels(ImageFromDib({dib.data(), dib.size()}),
                     QImage::fromData(Encoded(image, "PNG")), std::to_string(c.bits));
  }
}

TEST(ClipboardMapping, UnicodeTextWinsOverAnsiText) {
  WriteThroughLayer({{CF_TEXT, THandle::FromBytes("ansi\0", 5)},
                     {CF_UNICODETEXT, THandle::FromBytes(Utf16Le(u"wide").data(), 10)}});
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "wide");
  // Text stored on the other system in its 8-bit code page stays legible.
  WriteThroughLayer({{CF_TEXT, THandle::FromBytes("caf\xE9\0slack", 10)}});
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("café"));
}

TEST(ClipboardMapping, OwnPictureOfferIsReadBackAtItsDepth) {
  QImage image = TestImage(QImage::Format_RGB888);
  std::string dib = DibFromImage(image, 24);
  WriteThroughLayer({{CF_DIB, THandle::FromBytes(dib.data(), dib.size())}});
  auto formats = ReadThroughLayer();
  ASSERT_EQ(Numbers(formats), std::vector<std::uint32_t>{CF_DIB});
  EXPECT_EQ(Str(formats[0].Data), dib);
}

TEST(ClipboardMapping, ClipboardRulesBetweenOpenAndClose) {
  Offer({{"text/plain", "kept"}});
  const std::unique_ptr<IClipboard> clipboardOwned = TDesktopServices::OfProcess().MakeClipboard();
  IClipboard& clipboard = *clipboardOwned;
  EXPECT_FALSE(clipboard.SetData(CF_TEXT, THandle::FromBytes("x", 1))) << "not open";
  ASSERT_TRUE(clipboard.Open());
  EXPECT_FALSE(clipboard.Open()) << "already open";
  EXPECT_FALSE(clipboard.SetData(CF_TEXT, THandle::FromBytes("x", 1))) << "not emptied";
  EXPECT_TRUE(clipboard.IsFormatAvailable(CF_TEXT));
  clipboard.Close();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept")
      << "closing without Empty publishes nothing";

  // Nothing is published before Close: other programs see one complete offer.
  ASSERT_TRUE(clipboard.Open());
  clipboard.Empty();
  clipboard.SetData(CF_TEXT, THandle::FromBytes("new\0", 4));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
  clipboard.Close();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "new");
}

TEST(ClipboardMapping, RegisteredNumbersAreSharedAndStable) {
  const std::unique_ptr<IClipboard> firstOwned = TDesktopServices::OfProcess().MakeClipboard();
  IClipboard& first = *firstOwned;
  const std::unique_ptr<IClipboard> secondOwned = TDesktopServices::OfProcess().MakeClipboard();
  IClipboard& second = *secondOwned;
  std::uint32_t number = first.RegisterFormat("application/x-kestrix-stable");
  EXPECT_GE(number, 0xC000u);
  EXPECT_EQ(second.RegisterFormat("application/x-kestrix-stable"), number);
  EXPECT_EQ(second.FormatName(number), "application/x-kestrix-stable");
  EXPECT_EQ(second.FormatName(CF_TEXT), "");
}

TEST(ClipboardWatcher, NoticeOnJoinAndOnEveryChangeUntilLeaving) {
  const std::unique_ptr<IClipboardWatcher> watcherOwned =
      TDesktopServices::OfProcess().MakeClipboardWatcher();
  IClipboardWatcher& watcher = *watcherOwned;
  int notices = 0;
  EXPECT_EQ(watcher.Join(1, [&] { ++notices; }), 0u) << "no other viewers on this desktop";
  QCoreApplication::processEvents();
  EXPECT_EQ(notices, 1) << "one notice on joining";
  QGuiApplication::clipboard()->setText("changed");
  QCoreApplication::processEvents();
  EXPECT_EQ(notices, 2);
  watcher.Leave(1, 0);
  QGuiApplication::clipboard()->setText("changed again");
  QCoreApplication::processEvents();
  EXPECT_EQ(notices, 2);
}

TEST(Dib, ImagesSurviveEveryDepth) {
  struct TCase {
    QImage image;
    int bits, expectedBits, colours;
  } cases[] = {
      {TestImage(QImage::Format_RGB888), 24, 24, 0},
      {TestImage(QImage::Format_ARGB32), 32, 32, 0},
      {TestImage(QImage::Format_RGB32), 32, 32, 0},
      {TestImage(QImage::Format_RGB888).convertToFormat(QImage::Format_Indexed8), 8, 8, -1},
      {TestImage(QImage::Format_RGB888).convertToFormat(QImage::Format_Mono), 1, 1, 2},
      {QImage(7, 2, QImage::Format_Indexed8), 4, 4, 16},
  };
  cases[5].image.setColorCount(16);
  for (int i = 0; i < 16; ++i) cases[5].image.setColor(i, qRgb(i * 16, 255 - i * 16, i));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 7; ++x) cases[5].image.setPixel(x, y, (x + 7 * y) % 16);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    std::string dib = DibFromImage(c.image, c.bits);
    ASSERT_GE(dib.size(), 40u);
    std::uint16_t bits;
    std::uint32_t colours;
    std::memcpy(&bits, dib.data() + 14, 2);
    std::memcpy(&colours, dib.data() + 32, 4);
    EXPECT_EQ(bits, c.expectedBits);
    if (c.colours >= 0) {
      EXPECT_EQ(colours, static_cast<std::uint32_t>(c.colours));
    }
    const std::uint32_t stride = (c.image.width() * bits + 31) / 32 * 4;
    EXPECT_EQ(dib.size(), 40 + 4 * colours + stride * c.image.height());
    QImage back = ImageFromDib({reinterpret_cast<const std::uint8_t*>(dib.data()), dib.size()});
    EXPECT_EQ(back.text("BitsPerPixel").toInt(), c.expectedBits);
    EXPECT_EQ(DibBitsFor(back), c.expectedBits);
    QImage expected = c.image.convertToFormat(c.image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                        : QImage::Format_RGB32);
    ExpectSamePixels(back.convertToFormat(expected.format()), expected, std::to_string(c.bits));
  }
}

TEST(Dib, TopDownRowsAndUnusedAlphaAndDamage) {
  // 2 x 2 at 32 bits, top-down (negative height), fourth bytes all zero: an opaque picture
  // whose first stored row is the top one.
  std::string dib(40, '\0');
  auto put32 = [&](int at, std::uint32_t v) { std::memcpy(&dib[at], &v, 4); };
  put32(0, 40);
  put32(4, 2);
  put32(8, static_cast<std::uint32_t>(-2));
  dib[12] = 1;
  dib[14] = 32;
  const unsigned char pixels[] = {0,   0, 255, 0, 0,   255, 0,   0,   // top: red, green
                                  255, 0, 0,   0, 255, 255, 255, 0};  // bottom: blue, white
  dib.append(reinterpret_cast<const char*>(pixels), sizeof pixels);
  QImage image = ImageFromDib({reinterpret_cast<const std::uint8_t*>(dib.data()), dib.size()});
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));

  for (std::size_t size : {0ul, 20ul, 40ul, 47ul}) {
    EXPECT_TRUE(ImageFromDib({reinterpret_cast<const std::uint8_t*>(dib.data()), size}).isNull())
        << size;
  }
  std::string hostile = dib;
  std::uint32_t huge = 0x7FFFFFFF;
  std::memcpy(&hostile[0], &huge, 4);  // header size beyond the block
  EXPECT_TRUE(ImageFromDib({reinterpret_cast<const std::uint8_t*>(hostile.data()), hostile.size()})
                  .isNull());
}

// A picture put back is decoded only when a reader asks for an image: from its block in memory,
// or from its clipboard file as the file is then. A DIB whose header describes no picture its
// bytes hold is not offered as one.
TEST(Dib, APictureIsDecodedWhenAskedForFromItsBlockOrItsFile) {
  const QImage expected = TestImage(QImage::Format_RGB32);
  const std::string dib = DibFromImage(expected, 24);
  std::string damaged = dib;
  damaged[8] = 100;  // a height whose rows the block does not hold
  test::TTempDir dir;
  // The block sits inside its file, as in a clipboard file.
  auto inFile = [&](const std::string& block, const std::string& name) {
    std::ofstream(dir / name, std::ios::binary) << "head" << block << "tail";
    auto file = std::make_shared<TReadFile>(dir / name);
    return TBlockInFile(file, 4, static_cast<std::uint32_t>(block.size()));
  };
  auto inMemory = [](const std::string& block) {
    return THandle::FromBytes(block.data(), block.size());
  };
  struct TCase {
    const char* name;
    THandle whole;  // the DIB in memory, or
    TBlockInFile dibInFile;
    bool offered;
    bool decoded;
    std::function<void()> between = {};  // what happens between the offer and the question
  } cases[] = {
      {"in memory", inMemory(dib), {}, true, true},
      {"in its file", {}, inFile(dib, "whole"), true, true},
      {"cut short after the offer",
       {},
       inFile(dib, "cut"),
       true,
       false,
       [&] { std::filesystem::resize_file(dir / "cut", 4 + dib.size() / 2); }},
      {"damaged in memory", inMemory(damaged), {}, false, false},
      {"damaged in its file", {}, inFile(damaged, "damaged"), false, false},
      {"no picture", {}, {}, false, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TFormatData> formats;
    if (c.whole) formats.push_back({CF_DIB, c.whole});
    const TPictureOnRequest picture = PictureOfFormats(formats, c.dibInFile);
    EXPECT_EQ(bool(picture), c.offered);
    const std::unique_ptr<QMimeData> mime =
        MimeFromFormats(formats, ProcessFormatRegistry(), c.dibInFile);
    EXPECT_EQ(mime->hasImage(), c.offered);
    if (c.between) c.between();

    const QImage image = picture.Image();
    EXPECT_EQ(image.isNull(), !c.decoded);
    EXPECT_EQ(qvariant_cast<QImage>(mime->imageData()).isNull(), !c.decoded);
    if (c.decoded) {
      ExpectSamePixels(image, expected, "the image");
      ExpectSamePixels(qvariant_cast<QImage>(mime->imageData()), expected, "the toolkit's image");
    }
    for (const char* type : {"image/png", "image/bmp", "image/jpeg", "image/x-portable-pixmap"}) {
      const QImage made = QImage::fromData(picture.Encoded(type));
      EXPECT_EQ(made.isNull(), !c.decoded) << type;
      if (!c.decoded) continue;
      EXPECT_EQ(made.size(), expected.size()) << type;
      if (std::string(type) != "image/jpeg")  // the one that loses detail
        ExpectSamePixels(made.convertToFormat(QImage::Format_RGB32), expected, type);
    }
  }
}

TEST(Dib, PngHeaderGivesTheDepth) {
  struct TCase {
    int depth, colourType, bits;
  } cases[] = {{8, 2, 24}, {16, 2, 24}, {8, 6, 32}, {8, 4, 32}, {8, 3, 8}, {4, 3, 4},
               {2, 3, 4},  {1, 3, 1},   {1, 0, 1},  {16, 0, 8}, {8, 7, 0}};
  for (const auto& c : cases) {
    std::uint8_t png[26] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                            'I',  'H', 'D', 'R', 0,    0,    0,    1,    0, 0, 0, 1};
    png[24] = static_cast<std::uint8_t>(c.depth);
    png[25] = static_cast<std::uint8_t>(c.colourType);
    EXPECT_EQ(PngBitsPerPixel(png), c.bits) << c.depth << "/" << c.colourType;
    EXPECT_EQ(PngBitsPerPixel({png, 25}), 0);
  }
}

}  // namespace
}  // namespace kestrix
