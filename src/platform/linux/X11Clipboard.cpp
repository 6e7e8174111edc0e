#include "platform/linux/X11Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/linux/ClipboardReading.h"
#include "platform/linux/ModalWait.h"
#include "platform/linux/Xcb.h"
#include "platform/linux/X11ClipboardManager.h"

namespace kestrix {

namespace {

bool HasGuiApplication() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

bool OwnsClipboard() { return QGuiApplication::clipboard()->ownsClipboard(); }

}  // namespace

std::optional<bool> ToolkitOwnsX11Clipboard() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return std::nullopt;
  const std::uint32_t owner = SelectionOwner(connection, InternAtom(connection, "CLIPBOARD"));
  // Every window a connection makes has an id within the connection's own range.
  const xcb_setup_t* setup = xcb_get_setup(connection);
  return owner != XCB_NONE && (owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

bool TX11Clipboard::CanOpen() const { return HasGuiApplication(); }

TFormatListClipboard::TReading TX11Clipboard::Read() {
  if (!OwnsClipboard()) {
    return ReadWith(ReadX11Clipboard);
  }
  TReading reading;
  if (!offer_.Streamed.empty()) {
    // Our own offer: the toolkit only lists the blocks served from their files, so it is read
    // from what was published.
    reading.Formats = offer_.Formats;
    for (const TStreamedBlock& f : offer_.Streamed)
      if (THandle whole = f.Block.ReadWhole())
        reading.Formats.push_back({f.Format, std::move(whole)});
  } else if (const QMimeData* mime =
                 QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard)) {
    reading.Formats = FormatsFromMime(*mime, ProcessFormatRegistry());
  }
  return reading;
}

void TX11Clipboard::Publish(std::vector<TFormatData> formats, std::vector<TFormatInFile> inFile) {
  offer_ = MakeOffer(std::move(formats), std::move(inFile));
  // A picture left in its file is decoded by the toolkit's offer only for a type made from it.
  auto mime = MimeFromFormats(offer_.Formats, ProcessFormatRegistry(), DibInFile(offer_.Streamed));
  // Listed with the rest of the offer; their requests are answered before the toolkit sees them.
  for (const TStreamedBlock& block : offer_.Streamed)
    for (const std::string& type : block.Types)
      if (!mime->hasFormat(QString::fromStdString(type)))
        mime->setData(QString::fromStdString(type), QByteArray());
  QGuiApplication::clipboard()->setMimeData(mime.release(), QClipboard::Clipboard);
  streamed_.Serve(offer_.Streamed);
}

TSnapshotReader TX11Clipboard::SnapshotReader() {
  if (!HasGuiApplication() || OwnsClipboard()) return {};
  return ReadX11Clipboard;
}

void TX11Clipboard::KeepAfterExit() {
  if (!HasGuiApplication() || !OwnsClipboard() || offer_.Empty()) return;
  // A clipboard manager is asked to save the offer now, while our event loop still answers its
  // requests (large targets go by INCR, which needs that loop). Once it has, the offer is given
  // up, which is its cue to serve what it saved; the toolkit would otherwise ask it again at
  // exit, and then refuse it every target too large for one request.
  const bool saved = SaveToClipboardManager(ServeFor);
  if (saved) {
    if (OwnsClipboard()) QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    return;
  }
  HandOfferToKbank(offer_, false);
}

bool TMirroredX11Clipboard::CanOpen() const { return HasGuiApplication(); }

TFormatListClipboard::TReading TMirroredX11Clipboard::Read() { return ReadWith(ReadX11Clipboard); }

void TMirroredX11Clipboard::Publish(std::vector<TFormatData> formats,
                                    std::vector<TFormatInFile> inFile) {
  HandOfferToKbank(MakeOffer(std::move(formats), std::move(inFile)), true);
}

TSnapshotReader TMirroredX11Clipboard::SnapshotReader() {
  if (!HasGuiApplication()) return {};
  return ReadX11Clipboard;
}

}  // namespace kestrix
