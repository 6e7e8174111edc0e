#include "platform/linux/X11StreamedOffer.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstring>

#include "platform/linux/Xcb.h"

namespace kestrix {

namespace {

xcb_connection_t* ToolkitConnection() {
  // Only a toolkit running on the X server has a connection to it.
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

TX11StreamedOffer::~TX11StreamedOffer() {
  if (installed_ && QCoreApplication::instance())
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TX11StreamedOffer::Serve(const std::vector<TStreamedBlock>& blocks) {
  Stop();
  auto* c = ToolkitConnection();
  if (!c) return false;
  connection_ = c;
  clipboard_ = InternAtom(c, "CLIPBOARD");
  incr_ = InternAtom(c, "INCR");
  const std::uint32_t utf8 = InternAtom(c, "UTF8_STRING");
  // Well below what one request may carry (in 4-byte units), whatever the server allows.
  pieceSize_ = std::min<std::size_t>(1 << 20, xcb_get_maximum_request_length(c) * 4 / 2);
  for (const TStreamedBlock& block : blocks) {
    for (const std::string& name : block.Types) {
      const std::uint32_t atom = InternAtom(c, name);
      if (atom == XCB_NONE) continue;
      // A text asked for by an X11 name is given as UTF8_STRING; by a MIME type, as that type.
      const bool x11Text = block.EndsAtZero && (name == "UTF8_STRING" || name == "TEXT");
      served_.push_back({atom, x11Text ? utf8 : atom, block.Block, block.EndsAtZero});
    }
  }
  if (!installed_) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    installed_ = true;
  }
  return true;
}

void TX11StreamedOffer::Stop() {
  served_.clear();
  transfers_.clear();
}

bool TX11StreamedOffer::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (served_.empty() || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  switch (event->response_type & 0x7F) {
    case XCB_SELECTION_REQUEST: return Request(event);
    case XCB_PROPERTY_NOTIFY: return PropertyDeleted(event);
    default: return false;
  }
}

bool TX11StreamedOffer::Request(const void* event) {
  const auto& request = *static_cast<const xcb_selection_request_event_t*>(event);
  if (request.selection != clipboard_) return false;
  const auto served = std::find_if(served_.begin(), served_.end(),
                                   [&](const TServed& s) { return s.Atom == request.target; });
  if (served == served_.end()) return false;
  auto* c = static_cast<xcb_connection_t*>(connection_);
  // Old programs name no property: the target's name serves as one.
  const std::uint32_t property = request.property != XCB_NONE ? request.property : request.target;
  TTransfer transfer{request.requestor, property, served->Type, &*served};
  if (served->Block.Size() <= pieceSize_) {
    SendPiece(transfer);
  } else {
    // Told of each deletion of the property, which asks for the next piece.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &mask);
    const std::uint32_t size = served->Block.Size();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, incr_, 32, 1, &size);
    transfers_.push_back(transfer);
  }
  AnswerRequest(c, request, property);
  xcb_flush(c);
  return true;
}

bool TX11StreamedOffer::PropertyDeleted(const void* event) {
  const auto& notify = *static_cast<const xcb_property_notify_event_t*>(event);
  if (notify.state != XCB_PROPERTY_DELETE) return false;
  const auto transfer = std::find_if(transfers_.begin(), transfers_.end(), [&](const TTransfer& t) {
    return t.Requestor == notify.window && t.Property == notify.atom;
  });
  if (transfer == transfers_.end()) return false;
  if (!SendPiece(*transfer)) {
    transfers_.erase(transfer);
    // The window is left alone once no other transfer goes to it.
    if (std::none_of(transfers_.begin(), transfers_.end(),
                     [&](const TTransfer& t) { return t.Requestor == notify.window; })) {
      const std::uint32_t none = 0;
      xcb_change_window_attributes(static_cast<xcb_connection_t*>(connection_), notify.window,
                                   XCB_CW_EVENT_MASK, &none);
    }
  }
  xcb_flush(static_cast<xcb_connection_t*>(connection_));
  return true;
}

bool TX11StreamedOffer::SendPiece(TTransfer& transfer) {
  auto* c = static_cast<xcb_connection_t*>(connection_);
  if (transfer.Ended) return false;
  std::vector<std::uint8_t> piece(pieceSize_);
  const TServed& served = *transfer.Served;
  std::size_t got = served.Block.Read(transfer.Position, piece.data(), piece.size());
  const void* zero = served.EndsAtZero ? std::memchr(piece.data(), 0, got) : nullptr;
  if (zero) {
    got = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - piece.data());
    transfer.Position = served.Block.Size();  // what follows the zero is not part of the text
  } else {
    transfer.Position += got;
  }
  // An empty piece ends the transfer: at the block's end, or where its file was cut short.
  if (got == 0) transfer.Ended = true;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer.Requestor, transfer.Property,
                      transfer.Type, 8, static_cast<std::uint32_t>(got), piece.data());
  return true;
}

}  // namespace kestrix
