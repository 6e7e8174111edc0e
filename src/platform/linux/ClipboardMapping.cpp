#include "platform/linux/ClipboardMapping.h"

#include <QBuffer>
#include <QImageWriter>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <future>
#include <limits>
#include <new>
#include <optional>
#include <system_error>

#include "platform/ClipTransfer.h"
#include "platform/HtmlFormat.h"
#include "search/HtmlText.h"
#include "store/BankFormat.h"
#include "base/FieldText.h"

namespace kestrix {

namespace {

constexpr char PngFormatName[] = "PNG";
constexpr char BitsPerPixelKey[] = "BitsPerPixel";

THandle BlockOf(const QByteArray& bytes) {
  return THandle::FromBytes(bytes.constData(), bytes.size());
}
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
std::uint16_t ReadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
void PutLe32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// HTML as UTF-8: documents offered in UTF-16 (with a byte order mark) are converted.
QByteArray HtmlAsUtf8(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    QStringDecoder decoder(QStringDecoder::Utf16);
    return QString(decoder(bytes)).toUtf8();
  }
  return bytes;
}

// What the mapping reads of an offer. The toolkit's offers give copies of their bytes; targets
// read from the selection hand their own buffers over, so a large target is not copied again.
class TOffer {
 public:
  virtual ~TOffer() = default;
  virtual const QMimeData& Mime() const = 0;
  // The bytes Mime() gives for `type` as `format`, followed by a zero when asked. Each type is
  // taken at most once, and its bytes are not read through Mime() after that.
  virtual TFormatData Take(std::uint32_t format, const QString& type, bool zeroTerminated) = 0;
  // Makes the bytes of `type` readable through Mime(), for a conversion that needs them whole.
  virtual void Load(const QString&) {}
  // The bytes of `type` are not read again: their memory may go.
  virtual void Drop(const QString&) {}
  virtual bool IsUtf8(const QString& type) const {
    const QByteArray bytes = Mime().data(type);
    return IsValidUtf8({bytes.constData(), static_cast<std::size_t>(bytes.size())});
  }
  // The picture of `type` made ahead (TPicturePreparer), if it was.
  virtual const TPngDib* Prepared(const QString&) const { return nullptr; }
  // The picture of `type` being decoded apart (TPreparedPicture::Apart), if it is.
  virtual const TPreparedPicture* Apart(const QString&) const { return nullptr; }
};

THandle CopyOf(const QByteArray& bytes, bool zeroTerminated) {
  THandle block = THandle::Alloc(static_cast<std::size_t>(bytes.size()) + (zeroTerminated ? 1 : 0));
  if (block && !bytes.isEmpty())
    std::memcpy(block.Data(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return block;
}

class TMimeOffer : public TOffer {
 public:
  explicit TMimeOffer(const QMimeData& mime) : mime_(mime) {}
  const QMimeData& Mime() const override { return mime_; }
  TFormatData Take(std::uint32_t format, const QString& type, bool zeroTerminated) override {
    return {format, CopyOf(mime_.data(type), zeroTerminated)};
  }

 private:
  const QMimeData& mime_;
};

// Targets read from the selection, seen through views of their own buffers. A target kept on disk
// has no view (an empty stand-in keeps its place in the order) until a conversion loads it.
class TTargetsOffer : public TOffer {
 public:
  TTargetsOffer(std::vector<TSelectionTarget> targets, TPreparedPicture prepared)
      : targets_(std::move(targets)), prepared_(std::move(prepared)) {
    for (const TSelectionTarget& target : targets_) View(target);
  }
  const QMimeData& Mime() const override { return mime_; }
  TFormatData Take(std::uint32_t format, const QString& type, bool zeroTerminated) override {
    TSelectionTarget* target = Find(type);
    if (!target) return {format, THandle()};
    if (IsApartPng(*target)) return {format, prepared_.Png};
    if (target->Data.Spilled()) {
      mime_.removeFormat(type);
      const std::uint8_t zero = 0;
      if (zeroTerminated && !target->Data.Append({&zero, 1})) return {format, THandle()};
      return {format, THandle(), std::make_shared<TSpillBuffer>(std::move(target->Data))};
    }
    const QByteArray view = mime_.data(type);
    const std::vector<std::uint8_t>& bytes = target->Data.Memory();
    // A type the toolkit keeps in another form (a URI list) gives back other bytes: those.
    if (view.constData() != reinterpret_cast<const char*>(bytes.data()) ||
        static_cast<std::size_t>(view.size()) != bytes.size())
      return {format, CopyOf(view, zeroTerminated)};
    mime_.removeFormat(type);  // the view goes before its buffer does
    std::vector<std::uint8_t> taken;
    target->Data.TakeAll(taken);
    if (zeroTerminated) taken.push_back(0);
    return {format, THandle::Adopt(std::move(taken))};
  }
  void Load(const QString& type) override {
    TSelectionTarget* target = Find(type);
    if (!target || !target->Data.Spilled()) return;
    std::vector<std::uint8_t> bytes;
    if (!target->Data.TakeAll(bytes)) return;  // not to be had: the stand-in stays, empty
    target->Data = TSpillBuffer::Of(std::move(bytes));
    View(*target);
  }
  void Drop(const QString& type) override {
    TSelectionTarget* target = Find(type);
    if (!target) return;
    mime_.removeFormat(type);  // the view goes before its buffer does
    target->Data = TSpillBuffer();
  }
  bool IsUtf8(const QString& type) const override {
    const std::string name = type.toStdString();
    for (const TSelectionTarget& target : targets_)
      if (target.Name == name) return IsValidUtf8(target.Data);
    return false;
  }
  const TPngDib* Prepared(const QString& type) const override {
    return !prepared_.Target.empty() && type.toStdString() == prepared_.Target ? &prepared_.Made
                                                                               : nullptr;
  }
  const TPreparedPicture* Apart(const QString& type) const override {
    return prepared_.Making.valid() && type.toStdString() == prepared_.Target ? &prepared_
                                                                              : nullptr;
  }

 private:
  TSelectionTarget* Find(const QString& type) {
    const std::string name = type.toStdString();
    for (TSelectionTarget& target : targets_)
      if (target.Name == name) return &target;
    return nullptr;
  }
  // The PNG whose bytes went to the thread that decodes it apart (TPreparedPicture::Apart).
  bool IsApartPng(const TSelectionTarget& target) const {
    return prepared_.Png && target.Name == prepared_.Target;
  }
  void View(const TSelectionTarget& target) {
    const std::vector<std::uint8_t>& bytes =
        IsApartPng(target) ? prepared_.Png.Bytes() : target.Data.Memory();
    mime_.setData(QString::fromStdString(target.Name),
                  QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<qsizetype>(bytes.size())));
  }
  std::vector<TSelectionTarget> targets_;
  TPreparedPicture prepared_;
  QMimeData mime_;
};

// A DIB made by DibFromPng, with the resolution a picture without one of its own takes: the one
// the toolkit gives new images.
THandle WithResolution(TPngDib made, int defaultX, int defaultY) {
  SetDibResolution(made.Dib, made.DotsPerMeterX ? static_cast<int>(made.DotsPerMeterX) : defaultX,
                   made.DotsPerMeterY ? static_cast<int>(made.DotsPerMeterY) : defaultY);
  return made.Dib;
}

// The picture of a PNG by the toolkit's decoder, at the PNG's own depth where it tells one.
THandle DibByToolkit(const QByteArray& bytes, int pngBits) {
  QImage image = QImage::fromData(bytes);
  if (image.isNull()) return THandle();
  return DibBlockFromImage(image, pngBits ? pngBits : DibBitsFor(image));
}

// The DIB of a PNG being decoded apart, as a later block: DibOfOffer's result once the decoding
// has ended, with the toolkit's decoder, run by whoever waits, where ours found fault.
TLaterBlock LaterDib(const TPreparedPicture& apart) {
  const QImage fresh(1, 1, QImage::Format_RGB32);
  std::shared_future<THandle> block =
      std::async(std::launch::deferred, [making = apart.Making, png = apart.Png,
                                         defaultX = fresh.dotsPerMeterX(),
                                         defaultY = fresh.dotsPerMeterY()] {
        const TPngDib& made = making.get();
        if (made.Dib) return WithResolution(made, defaultX, defaultY);
        return DibByToolkit(QByteArray::fromRawData(reinterpret_cast<const char*>(png.Data()),
                                                    static_cast<qsizetype>(png.Size())),
                            PngBitsPerPixel(png.Bytes()));
      }).share();
  return {apart.DibSize, std::move(block)};
}

// The picture of an offer as a DIB. A BMP file already is one after its 14-byte file header.
THandle DibOfOffer(TOffer& offer, const QString& mimeType) {
  const QMimeData& mime = offer.Mime();
  // A PNG made ahead needs its bytes no more; every other picture is decoded whole.
  const TPngDib* prepared = offer.Prepared(mimeType);
  if (!prepared || !prepared->Dib) offer.Load(mimeType);
  if (mimeType == QLatin1String("application/x-qt-image")) {
    QImage image = qvariant_cast<QImage>(mime.imageData());
    if (image.isNull()) return THandle();
    return DibBlockFromImage(image, DibBitsFor(image));
  }
  const QByteArray bytes = mime.data(mimeType);
  QString base = BaseType(mimeType);
  if ((base == QLatin1String("image/bmp") || base == QLatin1String("image/x-bmp")) &&
      bytes.size() >= 14 + 40 && bytes.startsWith("BM")) {
    const std::span<const std::uint8_t> dib(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()) + 14,
        static_cast<std::size_t>(bytes.size()) - 14);
    if (!ImageFromDib(dib).isNull()) return THandle::FromBytes(dib.data(), dib.size());
  }
  int bits = 0;
  if (base == QLatin1String("image/png")) {
    const std::span<const std::uint8_t> png(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()),
        static_cast<std::size_t>(bytes.size()));
    bits = PngBitsPerPixel(png);
    TPngDib made = prepared ? *prepared : DibFromPng(png);
    if (made.Dib) {
      const QImage fresh(1, 1, QImage::Format_RGB32);
      return WithResolution(std::move(made), fresh.dotsPerMeterX(), fresh.dotsPerMeterY());
    }
  }
  return DibByToolkit(bytes, bits);
}

// The picture of an offer as a DIB format: in memory, or a later block while it is decoded apart.
TFormatData DibFormatOfOffer(TOffer& offer, const QString& mimeType) {
  if (const TPreparedPicture* apart = offer.Apart(mimeType))
    return {CF_DIB, THandle(), nullptr, LaterDib(*apart)};
  return {CF_DIB, DibOfOffer(offer, mimeType)};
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
  return QString::fromStdString(
      DecodeStoredText({bytes.constData(), static_cast<std::size_t>(bytes.size())}));
}

// Whether a text type declares or plainly is UTF-8, and its bytes are.
bool IsOfferedUtf8(const TOffer& offer, const QString& mimeType) {
  QString base = BaseType(mimeType);
  QString lower = mimeType.toLower().remove(' ');
  const bool declared = mimeType == QLatin1String("UTF8_STRING") ||
                        lower.contains(QLatin1String("charset=utf-8")) ||
                        lower.contains(QLatin1String("charset=\"utf-8\""));
  const bool plain =
      base == QLatin1String("text/plain") && !lower.contains(QLatin1String("charset="));
  return (declared || plain) && offer.IsUtf8(mimeType);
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
  static const char* const meta[] = {"TARGETS",        "TIMESTAMP", "MULTIPLE",
                                     "SAVE_TARGETS",   "DELETE",    "INSERT_SELECTION",
                                     "INSERT_PROPERTY"};
  for (const char* name : meta)
    if (mimeType == QLatin1String(name)) return true;
  // Qt's private markers of its own drags and offers.
  return mimeType.startsWith(QLatin1String("application/x-qt-")) &&
         mimeType != QLatin1String("application/x-qt-image");
}

bool IsPictureTarget(const std::string& target) {
  return IsImageType(QString::fromStdString(target));
}

std::vector<std::string> TargetsWorthReading(const std::vector<std::string>& offered) {
  // Only what FormatsFromMime keeps is read: one text, the picture once (as PNG when offered,
  // which needs no re-encoding by its owner), the first HTML and RTF, and every other type.
  auto isOffered = [&](const char* name) {
    return std::find(offered.begin(), offered.end(), name) != offered.end();
  };
  // UTF-8 text goes in as offered. Wayland programs spell its name in more ways than X11 ones
  // ("text/plain;charset=UTF-8", a quoted charset), and some list another charset first.
  auto isUtf8Text = [](const std::string& name) {
    std::string plain;
    for (char c : name)
      if (c != ' ' && c != '"')
        plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return plain == "text/plain;charset=utf-8";
  };
  std::string text;
  auto utf8 = std::find_if(offered.begin(), offered.end(), isUtf8Text);
  if (utf8 != offered.end())
    text = *utf8;
  else if (isOffered("UTF8_STRING"))
    text = "UTF8_STRING";
  std::string image;
  if (isOffered("image/png"))
    image = "image/png";
  else if (isOffered("image/bmp"))
    image = "image/bmp";

  // What a user needs comes first (the text, HTML, RTF, the picture), the rest after it in the
  // owner's order: a type that never answers uses up the capture's one deadline, and then costs
  // only what comes after it.
  std::string chosenText, chosenHtml, chosenRtf, chosenImage;
  std::vector<std::string> rest;
  for (const std::string& name : offered) {
    const QString type = QString::fromStdString(name);
    if (name.empty() || IsMetaTarget(type) || IsAddressInOwner(name)) continue;
    if (IsTextType(type)) {
      if (chosenText.empty()) chosenText = text.empty() ? name : text;
    } else if (IsImageType(type)) {
      if (chosenImage.empty()) chosenImage = image.empty() ? name : image;
    } else if (BaseType(type) == QLatin1String("text/html")) {
      if (chosenHtml.empty()) chosenHtml = name;
    } else if (IsRtfType(type)) {
      if (chosenRtf.empty()) chosenRtf = name;
    } else {
      rest.push_back(name);
    }
  }
  std::vector<std::string> chosen;
  for (std::string* needed : {&chosenText, &chosenHtml, &chosenRtf, &chosenImage})
    if (!needed->empty()) chosen.push_back(std::move(*needed));
  chosen.insert(chosen.end(), rest.begin(), rest.end());
  return chosen;
}

namespace {

// Whether a text block (its bytes and a closing zero) holds the very bytes of `page`.
bool IsThePage(const TFormatData& text, std::string_view page) {
  if (text.Spilled) {
    if (text.Spilled->Size() != page.size() + 1) return false;
    std::size_t at = 0;
    return text.Spilled->ForEachPiece([&](std::span<const std::uint8_t> piece) {
      const std::size_t compared = std::min(piece.size(), page.size() - at);
      if (std::memcmp(piece.data(), page.data() + at, compared) != 0) return false;
      at += compared;
      return true;
    });
  }
  const auto& bytes = text.Data.Bytes();
  return bytes.size() == page.size() + 1 &&
         std::memcmp(bytes.data(), page.data(), page.size()) == 0;
}

// HTML offered without a text of its own, or with its markup under a text type too (wl-copy
// offers the bytes of any text/ type as text/plain as well), gets the text its page shows, first.
// A page that shows none (a copied picture's <img>) gets no text, and loses the markup as text.
void GiveHtmlItsText(std::vector<TFormatData>& formats, std::optional<std::size_t> textAt,
                     std::size_t htmlAt) {
  // The document inside the "HTML Format" block this mapping made: after its header, before its
  // closing zero.
  const auto& made = formats[htmlAt].Data.Bytes();
  if (made.size() <= HtmlFormatHeaderSize) return;
  const std::string_view page(reinterpret_cast<const char*>(made.data()) + HtmlFormatHeaderSize,
                              made.size() - HtmlFormatHeaderSize - 1);
  if (textAt && !IsThePage(formats[*textAt], page)) return;  // a text of its own: kept as offered
  const std::string text = HtmlDocumentText(page);
  if (textAt) formats.erase(formats.begin() + static_cast<std::ptrdiff_t>(*textAt));
  if (!text.empty())
    formats.insert(formats.begin(), {CF_TEXT, THandle::FromBytes(text.c_str(), text.size() + 1)});
}

std::vector<TFormatData> FormatsFromOffer(TOffer& offer, TFormatRegistry& registry) {
  const QMimeData& mime = offer.Mime();
  std::vector<TFormatData> formats;
  bool haveText = false, haveImage = false, haveHtml = false, haveRtf = false, havePng = false;
  std::optional<std::size_t> textAt, htmlAt;
  for (const QString& mimeType : mime.formats()) {
    if (mimeType.isEmpty() || IsMetaTarget(mimeType)) continue;
    if (IsTextType(mimeType)) {
      if (haveText) continue;
      haveText = true;
      textAt = formats.size();
      // One encoding is kept: UTF-8 with a zero. Text that already is UTF-8 goes in as offered,
      // without a round trip through UTF-16; the wide form is made again when it is put back.
      if (IsOfferedUtf8(offer, mimeType)) {
        formats.push_back(offer.Take(CF_TEXT, mimeType, true));
        continue;
      }
      offer.Load(mimeType);
      QString text = mime.text();
      if (text.isEmpty()) text = TextOfType(mime, mimeType);
      // Each form goes as soon as the next is made: a large text is not held three times over.
      offer.Drop(mimeType);
      QByteArray utf8 = text.toUtf8();
      text = QString();
      utf8.append('\0');
      formats.push_back({CF_TEXT, BlockOf(utf8)});
    } else if (IsImageType(mimeType)) {
      if (!haveImage) {
        TFormatData dib = DibFormatOfOffer(offer, mimeType);
        if (dib.Data || dib.Later) {
          haveImage = true;
          formats.push_back(std::move(dib));
        }
      }
      if (BaseType(mimeType) == QLatin1String("image/png") && !havePng) {
        havePng = true;
        formats.push_back(offer.Take(registry.Register(PngFormatName), mimeType, false));
      }
      // Other encodings of the same picture are not kept apart: the DIB holds it.
    } else if (BaseType(mimeType) == QLatin1String("text/html")) {
      if (haveHtml) continue;
      haveHtml = true;
      offer.Load(mimeType);
      QByteArray html = HtmlAsUtf8(mime.data(mimeType));
      const std::string made =
          MakeHtmlFormat({html.constData(), static_cast<std::size_t>(html.size())});
      html = QByteArray();  // a view of the offer's bytes, which go now
      offer.Drop(mimeType);
      htmlAt = formats.size();
      formats.push_back({registry.Register(HtmlFormatName), BlockOf(made)});
    } else if (IsRtfType(mimeType)) {
      if (haveRtf) continue;
      haveRtf = true;
      formats.push_back(offer.Take(registry.Register(RtfFormatName), mimeType, false));
    } else {
      if (IsAddressInOwner(mimeType.toStdString())) continue;
      std::uint32_t format = registry.Register(mimeType.toStdString());
      if (format == 0) continue;
      bool seen = std::any_of(formats.begin(), formats.end(),
                              [&](const TFormatData& f) { return f.Format == format; });
      if (!seen) formats.push_back(offer.Take(format, mimeType, false));
    }
  }
  if (htmlAt) GiveHtmlItsText(formats, textAt, *htmlAt);
  return formats;
}

// The target whose picture the mapping makes, when it is a PNG: the first picture target.
std::string PngToPrepare(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (!IsPictureTarget(name)) continue;
    return BaseType(QString::fromStdString(name)) == QLatin1String("image/png") ? name
                                                                                : std::string();
  }
  return {};
}

}  // namespace

TPicturePreparer::TPicturePreparer(const std::vector<std::string>& chosen, bool apart)
    : target_(PngToPrepare(chosen)), apart_(apart) {}

TPreparedPicture TPicturePreparer::Finish(std::vector<TSelectionTarget>& targets) {
  if (target_.empty()) return {};
  for (TSelectionTarget& target : targets) {
    if (target.Name != target_) continue;
    const std::uint64_t dibSize =
        apart_ && !target.Data.Spilled() ? PngDibSize(target.Data.Memory()) : 0;
    if (dibSize) {
      TPreparedPicture prepared;
      prepared.Target = target_;
      prepared.Apart = true;
      prepared.DibSize = dibSize;
      std::vector<std::uint8_t> bytes;
      target.Data.TakeAll(bytes);
      prepared.Png = THandle::Adopt(std::move(bytes));
      // The decoding shares the block, which so outlives it whoever drops it first.
      try {
        prepared.Making = std::async(std::launch::async, [png = prepared.Png] {
                            return DibFromPng(png.Bytes());
                          }).share();
      } catch (const std::system_error&) {
        prepared.Made = DibFromPng(prepared.Png.Bytes());  // no thread to be had: made here
      }
      return prepared;
    }
    if (!target.Data.Spilled()) return {target_, DibFromPng(target.Data.Memory())};
    // A picture kept on disk is decoded from the file's pages and stays there; only one left to
    // the toolkit comes into memory for it.
    {
      TSpillBuffer::TFileView view;
      target.Data.MapFile(view);
      if (!view.Bytes().empty())
        if (TPngDib made = DibFromPng(view.Bytes()); made.Dib) return {target_, std::move(made)};
    }
    std::vector<std::uint8_t> bytes;
    if (target.Data.TakeAll(bytes)) target.Data = TSpillBuffer::Of(std::move(bytes));
    return {target_, {}};
  }
  return {};
}

std::vector<TFormatData> FormatsFromTargets(std::vector<TSelectionTarget> targets,
                                            TFormatRegistry& registry, TPreparedPicture prepared) {
  TTargetsOffer offer(std::move(targets), std::move(prepared));
  return FormatsFromOffer(offer, registry);
}

std::vector<TFormatData> FormatsFromMime(const QMimeData& mime, TFormatRegistry& registry) {
  TMimeOffer offer(mime);
  return FormatsFromOffer(offer, registry);
}

namespace {

constexpr char ToolkitImageType[] = "application/x-qt-image";

// An offer whose picture is decoded when the toolkit is asked for its image: to serve another
// image type, or a PNG that was not stored.
class TPictureMime : public QMimeData {
 public:
  // In the offer's order from here on.
  void SetPicture(TPictureOnRequest picture) {
    picture_ = std::move(picture);
    setData(QLatin1String(ToolkitImageType), QByteArray());
  }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
    if (picture_ && type.id() == QMetaType::QImage && mimeType == QLatin1String(ToolkitImageType))
      return picture_.Image();
    return QMimeData::retrieveData(mimeType, type);
  }

 private:
  TPictureOnRequest picture_;
};

}  // namespace

std::unique_ptr<QMimeData> MimeFromFormats(const std::vector<TFormatData>& formats,
                                           const TFormatRegistry& registry,
                                           const TBlockInFile& dibInFile) {
  auto mime = std::make_unique<TPictureMime>();
  bool pictureSet = false;
  const TFormatData* unicode = nullptr;
  for (const auto& f : formats)
    if (f.Format == CF_UNICODETEXT && f.Data) unicode = &f;
  for (const auto& f : formats) {
    if (!f.Data && !f.Data.IsNone()) continue;
    THandle data = f.Data ? f.Data : THandle::Alloc(0);
    const auto& bytes = data.Bytes();
    QByteArray raw(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qsizetype>(bytes.size()));
    if (f.Format == CF_UNICODETEXT) {
      mime->setText(UnicodeTextUntilZero(data));
    } else if (f.Format == CF_TEXT) {
      if (!unicode) mime->setText(QString::fromStdString(DecodeStoredText(TextUntilZero(data))));
    } else if (f.Format == CF_DIB) {
      if (TPictureOnRequest picture(data); picture && !pictureSet) {
        mime->SetPicture(std::move(picture));
        pictureSet = true;
      }
    } else if (f.Format >= FirstRegisteredFormat) {
      std::string name = registry.NameOf(f.Format);
      if (name.empty()) continue;
      if (name == HtmlFormatName) {
        std::string html =
            HtmlFromHtmlFormat({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        mime->setData(QStringLiteral("text/html"),
                      QByteArray(html.data(), static_cast<qsizetype>(html.size())));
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
  if (TPictureOnRequest picture(dibInFile); picture && !pictureSet) mime->SetPicture(picture);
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

namespace {

// A picture ready to be written as a DIB at a depth it supports.
struct TDibPicture {
  QImage Image;  // RGB32 or RGB888 for 24 bits, (A)RGB32 for 32, indexed for 1, 4 and 8
  QList<QRgb> Palette;
  int Bits = 24;
  std::uint32_t Stride() const {
    return DibStride(static_cast<std::uint32_t>(Image.width()), Bits);
  }
  std::size_t Size() const {
    return 40 + 4 * static_cast<std::size_t>(Palette.size()) +
           std::size_t{Stride()} * static_cast<std::size_t>(Image.height());
  }
};

TDibPicture PrepareDib(const QImage& source, int bitsPerPixel) {
  TDibPicture picture;
  int bits = bitsPerPixel;
  if (bits <= 8) {
    picture.Image =
        source.format() == QImage::Format_Indexed8 ? source
        : source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB
            ? source.convertToFormat(QImage::Format_Indexed8)
            : source.convertToFormat(QImage::Format_Indexed8,
                                     Qt::ThresholdDither | Qt::AvoidDither);
    picture.Palette = picture.Image.colorTable();
    if (bits != 1 && bits != 4) bits = 8;
    if (picture.Palette.size() > (1 << bits)) bits = 8;
    if (picture.Palette.size() > 256) bits = 24;
  }
  if (bits == 32) {
    picture.Image = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                    : QImage::Format_RGB32);
  } else if (bits != 1 && bits != 4 && bits != 8) {
    bits = 24;
    // Opaque 32-bit pixels are read as they are: a 24-bit copy of a large picture costs as
    // much memory as the DIB itself.
    picture.Image = source.format() == QImage::Format_RGB32
                        ? source
                        : source.convertToFormat(QImage::Format_RGB888);
    picture.Palette.clear();
  }
  picture.Bits = bits;
  return picture;
}

// Writes the DIB into `out`, which holds picture.Size() zero bytes.
void WriteDib(const TDibPicture& picture, std::uint8_t* out) {
  const QImage& image = picture.Image;
  const int bits = picture.Bits;
  const int width = image.width(), height = image.height();
  const std::uint32_t stride = picture.Stride();
  WriteDibHeader(out, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), bits,
                 image.dotsPerMeterX(), image.dotsPerMeterY(),
                 static_cast<std::uint32_t>(picture.Palette.size()));
  std::uint8_t* at = out + 40;
  for (QRgb colour : picture.Palette) {
    at[0] = static_cast<std::uint8_t>(qBlue(colour));
    at[1] = static_cast<std::uint8_t>(qGreen(colour));
    at[2] = static_cast<std::uint8_t>(qRed(colour));
    at += 4;
  }
  const bool alpha = image.hasAlphaChannel();
  const bool rgb32 =
      image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
  for (int y = height - 1; y >= 0; --y, at += stride) {
    const uchar* line = image.constScanLine(y);
    const QRgb* pixels = reinterpret_cast<const QRgb*>(line);
    if (bits == 32) {
      for (int x = 0; x < width; ++x) {
        at[4 * x] = static_cast<std::uint8_t>(qBlue(pixels[x]));
        at[4 * x + 1] = static_cast<std::uint8_t>(qGreen(pixels[x]));
        at[4 * x + 2] = static_cast<std::uint8_t>(qRed(pixels[x]));
        at[4 * x + 3] = alpha ? static_cast<std::uint8_t>(qAlpha(pixels[x])) : 0;
      }
    } else if (bits == 24 && rgb32) {
      for (int x = 0; x < width; ++x) {
        at[3 * x] = static_cast<std::uint8_t>(qBlue(pixels[x]));
        at[3 * x + 1] = static_cast<std::uint8_t>(qGreen(pixels[x]));
        at[3 * x + 2] = static_cast<std::uint8_t>(qRed(pixels[x]));
      }
    } else if (bits == 24) {
      for (int x = 0; x < width; ++x) {
        at[3 * x] = line[3 * x + 2];
        at[3 * x + 1] = line[3 * x + 1];
        at[3 * x + 2] = line[3 * x];
      }
    } else {
      const int perByte = 8 / bits;
      for (int x = 0; x < width; ++x) {
        const int shift = 8 - bits * (x % perByte + 1);
        at[x / perByte] = static_cast<std::uint8_t>(at[x / perByte] | line[x] << shift);
      }
    }
  }
}

}  // namespace

THandle DibBlockFromImage(const QImage& source, int bitsPerPixel) {
  if (source.isNull()) return THandle();
  const TDibPicture picture = PrepareDib(source, bitsPerPixel);
  THandle block = THandle::Alloc(picture.Size());
  if (block) WriteDib(picture, block.Data());
  return block;
}

namespace {

// Where the pixels of a DIB of `size` bytes that begins with `head` start in its BMP file (after
// the 14-byte file header); 0 when the header describes no picture those bytes hold.
std::uint64_t DibPixelOffset(std::span<const std::uint8_t> head, std::uint64_t size) {
  if (head.size() < 40 || size < head.size()) return 0;
  std::uint32_t headerSize = ReadLe32(head.data());
  if (headerSize < 40 || headerSize > size) return 0;
  const std::int32_t width = static_cast<std::int32_t>(ReadLe32(head.data() + 4));
  const std::int32_t height = static_cast<std::int32_t>(ReadLe32(head.data() + 8));
  const int bits = ReadLe16(head.data() + 14);
  const std::uint32_t compression = ReadLe32(head.data() + 16);
  std::uint32_t colours = ReadLe32(head.data() + 32);
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  if (colours > 256 && bits <= 8) return 0;
  if (bits > 8) colours = std::min<std::uint32_t>(colours, 1u << 16);
  std::uint64_t masks = compression == 3 && headerSize == 40 ? 12 : 0;
  std::uint64_t pixelOffset = 14 + headerSize + masks + 4ull * colours;
  if (pixelOffset - 14 > size || width <= 0 || height == 0 || bits == 0) return 0;
  if (compression == 0 || compression == 3) {
    // Uncompressed rows must all be there; a short block is damaged, not a smaller picture.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    const std::uint64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    if (stride * rows > size - (pixelOffset - 14)) return 0;
  }
  return pixelOffset;
}

}  // namespace

bool DibHolds(std::span<const std::uint8_t> head, std::uint64_t size) {
  return DibPixelOffset(head, size) != 0;
}

namespace {

// The picture of the DIB in `file` after 14 bytes of room, where its BMP file header is written.
QImage ImageFromDibInBmp(QByteArray& file) {
  if (file.size() < 14) return {};
  char* const bytes = file.data();
  const std::span<const std::uint8_t> dib(reinterpret_cast<const std::uint8_t*>(bytes) + 14,
                                          static_cast<std::size_t>(file.size()) - 14);
  const std::uint64_t pixelOffset = DibPixelOffset(dib, dib.size());
  if (pixelOffset == 0) return {};
  const std::int32_t width = static_cast<std::int32_t>(ReadLe32(dib.data() + 4));
  const std::int32_t height = static_cast<std::int32_t>(ReadLe32(dib.data() + 8));
  const int bits = ReadLe16(dib.data() + 14);
  const std::uint32_t compression = ReadLe32(dib.data() + 16);

  // Qt's BMP reader does the decoding once the file header is put in front.
  std::string fileHeader = "BM";
  PutLe32(fileHeader, static_cast<std::uint32_t>(file.size()));
  PutLe32(fileHeader, 0);
  PutLe32(fileHeader, static_cast<std::uint32_t>(pixelOffset));
  std::memcpy(bytes, fileHeader.data(), 14);
  QImage image = QImage::fromData(file, "BMP");
  if (image.isNull()) return {};

  if (bits == 32 && compression == 0) {
    // The fourth byte is unused in an uncompressed 32-bit DIB unless some pixel sets it.
    const std::uint64_t stride = 4ull * width;
    const std::uint64_t rows =
        static_cast<std::uint64_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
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

// Room for a BMP file header and `size` bytes after it; empty when memory lacks.
QByteArray BmpRoom(std::uint64_t size) {
  if (size > static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max()) - 14) return {};
  try {
    return QByteArray(static_cast<qsizetype>(14 + size), Qt::Uninitialized);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace

QImage ImageFromDib(std::span<const std::uint8_t> dib) {
  QByteArray file = BmpRoom(dib.size());
  if (file.isEmpty()) return {};
  if (!dib.empty()) std::memcpy(file.data() + 14, dib.data(), dib.size());
  return ImageFromDibInBmp(file);
}

TPictureOnRequest::TPictureOnRequest(THandle dib) {
  if (dib && DibHolds(dib.Bytes(), dib.Size())) whole_ = std::move(dib);
}

TPictureOnRequest::TPictureOnRequest(TBlockInFile dib) {
  std::uint8_t head[40];
  if (dib && dib.Read(0, head, sizeof head) == sizeof head && DibHolds(head, dib.Size()))
    inFile_ = std::move(dib);
}

QImage TPictureOnRequest::Image() const {
  if (whole_) return ImageFromDib(whole_.Bytes());
  if (!inFile_) return {};
  // Read straight into the room after the BMP file header: the block is in memory once.
  QByteArray file = BmpRoom(inFile_.Size());
  if (file.isEmpty()) return {};
  for (std::uint64_t at = 0; at < inFile_.Size();) {
    const std::size_t got = inFile_.Read(at, file.data() + 14 + at, inFile_.Size() - at);
    if (got == 0) return {};  // the file was cut short since
    at += got;
  }
  return ImageFromDibInBmp(file);
}

QByteArray TPictureOnRequest::Encoded(const QString& mimeType) const {
  try {
    const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(mimeType.toLatin1());
    if (formats.isEmpty()) return {};
    const QImage image = Image();
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, formats.front().constData()))
      return {};
    return bytes;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

QStringList PictureTypes() {
  QStringList types{QStringLiteral("image/png")};
  for (const QByteArray& type : QImageWriter::supportedMimeTypes())
    if (!types.contains(QString::fromLatin1(type))) types.push_back(QString::fromLatin1(type));
  return types;
}

TPictureOnRequest PictureOfFormats(const std::vector<TFormatData>& formats,
                                   const TBlockInFile& dibInFile) {
  for (const TFormatData& f : formats)
    if (f.Format == CF_DIB && f.Data) return TPictureOnRequest(f.Data);
  return TPictureOnRequest(dibInFile);
}

}  // namespace kestrix
