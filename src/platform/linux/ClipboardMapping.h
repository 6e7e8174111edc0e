#pragma once
// How the desktop clipboard's MIME offer and the numbered formats map onto each other.
#include <QImage>
#include <QMimeData>

#include <cstdint>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/linux/PngToDib.h"
#include "platform/linux/X11SelectionReader.h"

namespace kestrix {

struct TFormatData {
  std::uint32_t Format;
  THandle Data;
  // Instead of Data: the bytes of a large type read from the selection, as the reader kept them
  // on disk (see TClipboardSnapshot::TFormat).
  std::shared_ptr<const TSpillBuffer> Spilled = nullptr;
  // Instead of Data: a picture still being decoded (see TPreparedPicture::Apart).
  TLaterBlock Later = {};
};

// X11 targets that describe the selection rather than hold data.
bool IsMetaTarget(const QString& mimeType);

// The formats of an offer, in the offer's order, with their data:
// text/plain (any charset) gives CF_TEXT (UTF-8 + zero; CF_UNICODETEXT is made when it is put
// back); the first picture gives CF_DIB, and image/png also "PNG" with the PNG bytes; text/html
// gives "HTML Format" with its description header; text/rtf or application/rtf gives "Rich Text
// Format"; every other type a registered format named by the type.
std::vector<TFormatData> FormatsFromMime(const QMimeData& mime, TFormatRegistry& registry);

// Of the targets an X11 owner offers, those FormatsFromMime would keep, in the order to read them:
// the text, HTML, RTF and the picture first, then every other type in the owner's order. Meta
// targets and further encodings of the same text or picture are not worth a conversion.
std::vector<std::string> TargetsWorthReading(const std::vector<std::string>& offered);
// Whether the mapping makes a picture of this target (and so decodes it).
bool IsPictureTarget(const std::string& target);
// The picture of targets read from the selection made ahead, on any thread, so that the
// slow part of FormatsFromTargets can run while the thread that maps starts its application.
struct TPreparedPicture {
  std::string Target;  // empty: nothing was made ahead
  TPngDib Made;        // none when that target is left to the toolkit's decoder
  // Set by the caller before the reading: a PNG in memory whose DIB's size its header tells is
  // decoded on a thread of its own, begun once it is read, and the mapping gives that DIB as a
  // later block, so that a capture writes every other block meanwhile. The PNG's bytes then move
  // to Png, which that thread and the mapping share.
  bool Apart = false;
  THandle Png = {};
  std::shared_future<TPngDib> Making = {};  // instead of Made
  std::uint64_t DibSize = 0;                // what PngDibSize told
};
// Makes it on the reading thread once the targets have come, while the thread that maps starts
// its application.
class TPicturePreparer {
 public:
  // `chosen`: the targets to be read, in order; `apart` as TPreparedPicture::Apart.
  explicit TPicturePreparer(const std::vector<std::string>& chosen, bool apart = false);
  // A picture kept on disk is decoded from the file and stays there, unless it is left to the
  // toolkit, which needs it in memory.
  TPreparedPicture Finish(std::vector<TSelectionTarget>& targets);

 private:
  std::string target_;
  bool apart_;
};
// FormatsFromMime over targets read from the selection, in their order. A type the reader kept on
// disk stays there when it is stored as it came (UTF-8 text, a PNG, RTF, every other type); HTML
// and pictures that need decoding are read into memory for it.
std::vector<TFormatData> FormatsFromTargets(std::vector<TSelectionTarget> targets,
                                            TFormatRegistry& registry,
                                            TPreparedPicture prepared = {});

// A picture kept as a packed DIB, in memory or left in its clipboard file, that becomes an image
// only when a reader asks for one: putting a picture back costs no decoding, and a large one is
// never held in memory until then. Copies share the block; safe to use from several threads, each
// question decoding anew.
class TPictureOnRequest {
 public:
  TPictureOnRequest() = default;
  explicit TPictureOnRequest(THandle dib);
  explicit TPictureOnRequest(TBlockInFile dib);
  // Whether the DIB's header describes a picture that its bytes hold.
  explicit operator bool() const { return whole_ || inFile_; }
  // A null image when the picture cannot be had (damaged, cut short since, or memory lacks).
  QImage Image() const;
  // The picture in the file format of an image type of PictureTypes; empty when it cannot be
  // made.
  QByteArray Encoded(const QString& mimeType) const;

 private:
  THandle whole_;
  TBlockInFile inFile_;
};

// The image types a picture can be made into, "image/png" first.
QStringList PictureTypes();

// The picture of a list of formats: its DIB, or `dibInFile` when the DIB was left in its file;
// none when neither holds a picture.
TPictureOnRequest PictureOfFormats(const std::vector<TFormatData>& formats,
                                   const TBlockInFile& dibInFile = {});

// The offer for a list of formats, in their order. CF_UNICODETEXT wins over CF_TEXT; formats
// without a MIME counterpart (other predefined numbers) are left out. The picture (the DIB, or
// `dibInFile` when it was left in its file) is offered as the toolkit's image, decoded only when
// a reader asks for it; a stored PNG goes as it is.
std::unique_ptr<QMimeData> MimeFromFormats(const std::vector<TFormatData>& formats,
                                           const TFormatRegistry& registry,
                                           const TBlockInFile& dibInFile = {});

// A packed DIB (40-byte information header, colour table, bottom-up rows) of `image` at
// `bitsPerPixel` (1, 4, 8, 24 or 32; an indexed depth with too few entries for the image's
// colours becomes 8, and 8 becomes 24 for more than 256 colours), made straight into a block;
// none when there is not enough memory.
THandle DibBlockFromImage(const QImage& image, int bitsPerPixel);
// The bit depth a picture keeps when it becomes a DIB: the image's own (see PngBitsPerPixel,
// and the "BitsPerPixel" text our own offers carry).
int DibBitsFor(const QImage& image);
// The bits per pixel a PNG's header describes, 0 when the bytes are not a PNG.
int PngBitsPerPixel(std::span<const std::uint8_t> png);
// The picture of a packed DIB; a null image when the block holds none. The image carries the
// DIB's bit depth as its "BitsPerPixel" text.
QImage ImageFromDib(std::span<const std::uint8_t> dib);
// Whether a DIB of `size` bytes that begins with `head` (its first 40 bytes at least) describes
// a picture that its bytes hold, as ImageFromDib requires.
bool DibHolds(std::span<const std::uint8_t> head, std::uint64_t size);

}  // namespace kestrix
