#include "platform/linux/ClipboardMapping.h"

#include <QBuffer>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

#include "platform/HtmlFormat.h"
#include "store/BankFormat.h"
#include "base/FieldText.h"

namespace kestrix {

namespace {

constexpr char PngFormatName[] = "PNG";
constexpr char BitsPerPixelKey[] = "BitsPerPixel";

THandle BlockOf(const QByteArray& bytes) { return THandle::FromBytes(bytes.constData(), bytes.size()); }
THandle BlockOf(const std::string& bytes) { return THandle::FromBytes(bytes.data(), bytes.size()); }

QString BaseType(const QString& mimeType) {
  return mimeType.section(';', 0, 0).trimmed().toLower();
}

bool IsTextType(const QString& mimeType) {
  QString base = BaseType(mimeType);
  return base == QLatin1String("text/plain") || mimeType == QLatin1String("UTF8_STRING") ||
         mimeType == QLatin1String("STRING") || mimeType == QLatin1String("TEXT") ||
         mimeType == QLatin1String("COMPOUND_TEXT");
}

bool IsImageType(const QString& mimeType) {
  return BaseType(mimeType).startsWith(QLatin1String("image/")) ||
         mimeType == QLatin1String("application/x-qt-image");
}

bool IsRtfType(const QString& mimeType) {
  QString base = BaseType(mimeType);
  return base == QLatin1String("text/rtf") || base == QLatin1String("application/rtf");
}

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t ReadLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void PutLe32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}
void PutLe16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value));
  out.push_back(static_cast<char>(value >> 8));
}

// HTML as UTF-8: documents offered in UTF-16 (with a byte order mark) are converted.
QByteArray HtmlAsUtf8(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    QStringDecoder decoder(QStringDecoder::Utf16);
    return QString(decoder(bytes)).toUtf8();
  }
  return bytes;
}

// The picture of an offer as a DIB. A BMP file already is one after its 14-byte file header.
THandle DibOfOffer(const QMimeData& mime, const QString& mimeType) {
  if (mimeType == QLatin1String("application/x-qt-image")) {
    QImage image = qvariant_cast<QImage>(mime.imageData());
    if (image.isNull()) return THandle();
    return BlockOf(DibFromImage(image, DibBitsFor(image)));
  }
  QByteArray bytes = mime.data(mimeType);
  QString base = BaseType(mimeType);
  if ((base == QLatin1String("image/bmp") || base == QLatin1String("image/x-bmp")) &&
      bytes.size() >= 14 + 40 && bytes.startsWith("BM")) {
    QByteArray dib = bytes.mid(14);
    if (!ImageFromDib({reinterpret_cast<const std::uint8_t*>(dib.constData()),
                       static_cast<std::size_t>(dib.size())})
             .isNull())
      return BlockOf(dib);
  }
  QImage image = QImage::fromData(bytes);
  if (image.isNull()) return THandle();
  int bits = 0;
  if (base == QLatin1String("image/png"))
    bits = PngBitsPerPixel({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                            static_cast<std::size_t>(bytes.size())});
  return BlockOf(DibFromImage(image, bits ? bits : DibBitsFor(image)));
}

// Text offered only under a type Qt does not decode itself, such as another charset.
QString TextOfType(const QMimeData& mime, const QString& mimeType) {
  QByteArray bytes = mime.data(mimeType);
  QString charset;
  for (const QString& parameter : mimeType.split(';').mid(1)) {
    QString trimmed = parameter.trimmed();
    if (trimmed.startsWith(QLatin1String("charset="), Qt::CaseInsensitive))
      charset = trimmed.mid(8).remove('"');
  }
  if (!charset.isEmpty()) {
    QStringDecoder decoder(charset.toLatin1().constData());
    if (decoder.isValid()) return decoder(bytes);
  }
  return QString::fromStdString(DecodeStoredText({bytes.constData(), static_cast<std::size_t>(bytes.size())}));
}

// The bytes of a text type that declares or plainly is UTF-8; null for any other text.
QByteArray OfferedUtf8(const QMimeData& mime, const QString& mimeType) {
  QString base = BaseType(mimeType);
  QString lower = mimeType.toLower().remove(' ');
  const bool declared = mimeType == QLatin1String("UTF8_STRING") ||
                        lower.contains(QLatin1String("charset=utf-8")) ||
                        lower.contains(QLatin1String("charset=\"utf-8\""));
  const bool plain = base == QLatin1String("text/plain") && !lower.contains(QLatin1String("charset="));
  if (!declared && !plain) return {};
  QByteArray bytes = mime.data(mimeType);
  if (!IsValidUtf8({bytes.constData(), static_cast<std::size_t>(bytes.size())})) return {};
  return bytes;
}

std::string TextUntilZero(const THandle& block) {
  const auto& bytes = block.Bytes();
  auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return std::string(bytes.begin(), end);
}

QString UnicodeTextUntilZero(const THandle& block) {
  const auto& bytes = block.Bytes();
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return QString::fromStdU16String(text);
}

}  // namespace

bool IsMetaTarget(const QString& mimeType) {
  static const char* const meta[] = {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS",
                                     "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY"};
  for (const char* name : meta)
    if (mimeType == QLatin1String(name)) return true;
  // Qt's private markers of its own drags and offers.
  return mimeType.startsWith(QLatin1String("application/x-qt-")) &&
         mimeType != QLatin1String("application/x-qt-image");
}

std::vector<std::string> TargetsWorthReading(const std::vector<std::string>& offered) {
  // Only what FormatsFromMime keeps is read: one text, the picture once (as PNG when offered,
  // which needs no re-encoding by its owner), the first HTML and RTF, and every other type.
  auto isOffered = [&](const char* name) {
    return std::find(offered.begin(), offered.end(), name) != offered.end();
  };
  std::string text;
  for (const char* preferred : {"text/plain;charset=utf-8", "UTF8_STRING"})
    if (text.empty() && isOffered(preferred)) text = preferred;
  std::string image;
  if (isOffered("image/png")) image = "image/png";
  else if (isOffered("image/bmp")) image = "image/bmp";

  std::vector<std::string> chosen;
  bool textChosen = false, imageChosen = false, htmlChosen = false, rtfChosen = false;
  for (const std::string& name : offered) {
    const QString type = QString::fromStdString(name);
    if (name.empty() || IsMetaTarget(type)) continue;
    if (IsTextType(type)) {
      if (textChosen) continue;
      textChosen = true;
      chosen.push_back(text.empty() ? name : text);
    } else if (IsImageType(type)) {
      if (imageChosen) continue;
      imageChosen = true;
      chosen.push_back(image.empty() ? name : image);
    } else if (BaseType(type) == QLatin1String("text/html")) {
      if (!htmlChosen) chosen.push_back(name);
      htmlChosen = true;
    } else if (IsRtfType(type)) {
      if (!rtfChosen) chosen.push_back(name);
      rtfChosen = true;
    } else {
      chosen.push_back(name);
    }
  }
  return chosen;
}

std::vector<TFormatData> FormatsFromTargets(std::vector<TSelectionTarget> targets,
                                            TFormatRegistry& registry) {
  QMimeData mime;
  for (TSelectionTarget& target : targets) {
    mime.setData(QString::fromStdString(target.Name),
                 QByteArray(target.Data.data(), static_cast<qsizetype>(target.Data.size())));
    std::string().swap(target.Data);  // one copy of a large target at a time
  }
  return FormatsFromMime(mime, registry);
}

std::vector<TFormatData> FormatsFromMime(const QMimeData& mime, TFormatRegistry& registry) {
  std::vector<TFormatData> formats;
  bool haveText = false, haveImage = false, haveHtml = false, haveRtf = false, havePng = false;
  for (const QString& mimeType : mime.formats()) {
    if (mimeType.isEmpty() || IsMetaTarget(mimeType)) continue;
    if (IsTextType(mimeType)) {
      if (haveText) continue;
      haveText = true;
      // One encoding is kept: UTF-8 with a zero. Text that already is UTF-8 goes in as offered,
      // without a round trip through UTF-16; the wide form is made again when it is put back.
      QByteArray utf8 = OfferedUtf8(mime, mimeType);
      if (utf8.isNull()) {
        QString text = mime.text();
        if (text.isEmpty()) text = TextOfType(mime, mimeType);
        utf8 = text.toUtf8();
      }
      utf8.append('\0');
      formats.push_back({CF_TEXT, BlockOf(utf8)});
    } else if (IsImageType(mimeType)) {
      if (!haveImage) {
        THandle dib = DibOfOffer(mime, mimeType);
        if (dib) {
          haveImage = true;
          formats.push_back({CF_DIB, std::move(dib)});
        }
      }
      if (BaseType(mimeType) == QLatin1String("image/png") && !havePng) {
        havePng = true;
        formats.push_back({registry.Register(PngFormatName), BlockOf(mime.data(mimeType))});
      }
      // Other encodings of the same picture are not kept apart: the DIB holds it.
    } else if (BaseType(mimeType) == QLatin1String("text/html")) {
      if (haveHtml) continue;
      haveHtml = true;
      QByteArray html = HtmlAsUtf8(mime.data(mimeType));
      formats.push_back({registry.Register(HtmlFormatName),
                         BlockOf(MakeHtmlFormat({html.constData(), static_cast<std::size_t>(html.size())}))});
    } else if (IsRtfType(mimeType)) {
      if (haveRtf) continue;
      haveRtf = true;
      formats.push_back({registry.Register(RtfFormatName), BlockOf(mime.data(mimeType))});
    } else {
      std::uint32_t format = registry.Register(mimeType.toStdString());
      if (format == 0) continue;
      bool seen = std::any_of(formats.begin(), formats.end(),
                              [&](const TFormatData& f) { return f.Format == format; });
      if (!seen) formats.push_back({format, BlockOf(mime.data(mimeType))});
    }
  }
  return formats;
}

std::unique_ptr<QMimeData> MimeFromFormats(const std::vector<TFormatData>& formats,
                                           const TFormatRegistry& registry) {
  auto mime = std::make_unique<QMimeData>();
  const TFormatData* unicode = nullptr;
  for (const auto& f : formats)
    if (f.Format == CF_UNICODETEXT && f.Data) unicode = &f;
  for (const auto& f : formats) {
    if (!f.Data && !f.Data.IsNone()) continue;
    THandle data = f.Data ? f.Data : THandle::Alloc(0);
    const auto& bytes = data.Bytes();
    QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    if (f.Format == CF_UNICODETEXT) {
      mime->setText(UnicodeTextUntilZero(data));
    } else if (f.Format == CF_TEXT) {
      if (!unicode) mime->setText(QString::fromStdString(DecodeStoredText(TextUntilZero(data))));
    } else if (f.Format == CF_DIB) {
      QImage image = ImageFromDib({bytes.data(), bytes.size()});
      if (!image.isNull()) mime->setImageData(image);
    } else if (f.Format >= FirstRegisteredFormat) {
      std::string name = registry.NameOf(f.Format);
      if (name.empty()) continue;
      if (name == HtmlFormatName) {
        std::string html = HtmlFromHtmlFormat({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        mime->setData(QStringLiteral("text/html"), QByteArray(html.data(), static_cast<qsizetype>(html.size())));
      } else if (name == RtfFormatName) {
        mime->setData(QStringLiteral("text/rtf"), raw);
        mime->setData(QStringLiteral("application/rtf"), raw);
      } else if (name == PngFormatName) {
        mime->setData(QStringLiteral("image/png"), raw);
      } else {
        QString type = QString::fromStdString(name);
        if (!IsMetaTarget(type) && !IsTextType(type)) mime->setData(type, raw);
      }
    }
  }
  return mime;
}

int PngBitsPerPixel(std::span<const std::uint8_t> png) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (png.size() < 26 || std::memcmp(png.data(), signature, 8) != 0 ||
      std::memcmp(png.data() + 12, "IHDR", 4) != 0)
    return 0;
  int depth = png[24], colourType = png[25];
  switch (colourType) {
    case 0:  // grey
    case 3:  // palette
      return depth == 1 ? 1 : depth <= 4 ? 4 : 8;
    case 2: return 24;
    case 4:
    case 6: return 32;
    default: return 0;
  }
}

int DibBitsFor(const QImage& image) {
  bool ok = false;
  int bits = image.text(QLatin1String(BitsPerPixelKey)).toInt(&ok);
  if (ok && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
    return bits == 16 ? 24 : bits;
  switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8: return 8;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: return 24;
    default: return image.depth() >= 32 ? 32 : 24;
  }
}

std::string DibFromImage(const QImage& source, int bitsPerPixel) {
  if (source.isNull()) return {};
  QImage image;
  QList<QRgb> palette;
  int bits = bitsPerPixel;
  if (bits <= 8) {
    image = source.format() == QImage::Format_Indexed8 ? source
            : source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB
                ? source.convertToFormat(QImage::Format_Indexed8)
                : source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    palette = image.colorTable();
    if (bits != 1 && bits != 4) bits = 8;
    if (palette.size() > (1 << bits)) bits = 8;
    if (palette.size() > 256) bits = 24;
  }
  if (bits == 32) {
    image = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  } else if (bits != 1 && bits != 4 && bits != 8) {
    bits = 24;
    image = source.convertToFormat(QImage::Format_RGB888);
    palette.clear();
  }
  const int width = image.width(), height = image.height();
  const std::uint32_t stride = ((static_cast<std::uint32_t>(width) * bits + 31) / 32) * 4;
  std::string dib;
  PutLe32(dib, 40);
  PutLe32(dib, static_cast<std::uint32_t>(width));
  PutLe32(dib, static_cast<std::uint32_t>(height));
  PutLe16(dib, 1);
  PutLe16(dib, static_cast<std::uint16_t>(bits));
  PutLe32(dib, 0);  // uncompressed
  PutLe32(dib, stride * static_cast<std::uint32_t>(height));
  PutLe32(dib, static_cast<std::uint32_t>(image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 3780));
  PutLe32(dib, static_cast<std::uint32_t>(image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 3780));
  PutLe32(dib, static_cast<std::uint32_t>(palette.size()));
  PutLe32(dib, 0);
  for (QRgb colour : palette) {
    dib.push_back(static_cast<char>(qBlue(colour)));
    dib.push_back(static_cast<char>(qGreen(colour)));
    dib.push_back(static_cast<char>(qRed(colour)));
    dib.push_back(0);
  }
  std::string row(stride, '\0');
  for (int y = height - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), '\0');
    const uchar* line = image.constScanLine(y);
    for (int x = 0; x < width; ++x) {
      switch (bits) {
        case 32: {
          QRgb pixel = reinterpret_cast<const QRgb*>(line)[x];
          row[4 * x] = static_cast<char>(qBlue(pixel));
          row[4 * x + 1] = static_cast<char>(qGreen(pixel));
          row[4 * x + 2] = static_cast<char>(qRed(pixel));
          row[4 * x + 3] = image.hasAlphaChannel() ? static_cast<char>(qAlpha(pixel)) : 0;
          break;
        }
        case 24:
          row[3 * x] = static_cast<char>(line[3 * x + 2]);
          row[3 * x + 1] = static_cast<char>(line[3 * x + 1]);
          row[3 * x + 2] = static_cast<char>(line[3 * x]);
          break;
        default: {
          int index = line[x];
          int perByte = 8 / bits;
          int shift = 8 - bits * (x % perByte + 1);
          row[x / perByte] = static_cast<char>(row[x / perByte] | index << shift);
          break;
        }
      }
    }
    dib += row;
  }
  return dib;
}

QImage ImageFromDib(std::span<const std::uint8_t> dib) {
  if (dib.size() < 40) return {};
  std::uint32_t headerSize = ReadLe32(dib.data());
  if (headerSize < 40 || headerSize > dib.size()) return {};
  const std::int32_t width = static_cast<std::int32_t>(ReadLe32(dib.data() + 4));
  const std::int32_t height = static_cast<std::int32_t>(ReadLe32(dib.data() + 8));
  const int bits = ReadLe16(dib.data() + 14);
  const std::uint32_t compression = ReadLe32(dib.data() + 16);
  std::uint32_t colours = ReadLe32(dib.data() + 32);
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  if (colours > 256 && bits <= 8) return {};
  if (bits > 8) colours = std::min<std::uint32_t>(colours, 1u << 16);
  std::uint64_t masks = compression == 3 && headerSize == 40 ? 12 : 0;
  std::uint64_t pixelOffset = 14 + headerSize + masks + 4ull * colours;
  if (pixelOffset - 14 > dib.size() || width <= 0 || height == 0 || bits == 0) return {};
  if (compression == 0 || compression == 3) {
    // Uncompressed rows must all be there; a short block is damaged, not a smaller picture.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    const std::uint64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    if (stride * rows > dib.size() - (pixelOffset - 14)) return {};
  }

  // Qt's BMP reader does the decoding once the file header is put in front.
  QByteArray file;
  file.reserve(static_cast<qsizetype>(dib.size() + 14));
  file.append("BM");
  std::string fileHeader;
  PutLe32(fileHeader, static_cast<std::uint32_t>(dib.size() + 14));
  PutLe32(fileHeader, 0);
  PutLe32(fileHeader, static_cast<std::uint32_t>(pixelOffset));
  file.append(fileHeader.data(), 12);
  file.append(reinterpret_cast<const char*>(dib.data()), static_cast<qsizetype>(dib.size()));
  QImage image = QImage::fromData(file, "BMP");
  if (image.isNull()) return {};

  if (bits == 32 && compression == 0) {
    // The fourth byte is unused in an uncompressed 32-bit DIB unless some pixel sets it.
    const std::uint64_t stride = 4ull * width;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
    const std::uint64_t start = pixelOffset - 14;
    if (start + stride * rows <= dib.size()) {
      bool anyAlpha = false;
      for (std::uint64_t i = start + 3; i < start + stride * rows && !anyAlpha; i += 4)
        anyAlpha = dib[i] != 0;
      if (anyAlpha) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (std::uint64_t r = 0; r < rows; ++r) {
          int y = height < 0 ? static_cast<int>(r) : static_cast<int>(rows - 1 - r);
          QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
          for (int x = 0; x < width; ++x) {
            QRgb p = line[x];
            line[x] = qRgba(qRed(p), qGreen(p), qBlue(p), dib[start + r * stride + 4 * x + 3]);
          }
        }
      }
    }
  } else if (bits == 24 && image.format() != QImage::Format_RGB888) {
    image = image.convertToFormat(QImage::Format_RGB888);
  }
  image.setText(QLatin1String(BitsPerPixelKey), QString::number(bits));
  return image;
}

}  // namespace kestrix
