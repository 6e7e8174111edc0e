#include "platform/linux/X11SelectionWatch.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <chrono>

#include "platform/linux/Xcb.h"

namespace kestrix {

TX11SelectionWatch::TX11SelectionWatch() {
  if (!connection_.Connected()) return;
  xcb_connection_t* c = connection_.Get();
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
  // The version must be asked before any other XFIXES request; selection events came with 1.0.
  XcbReply<xcb_xfixes_query_version_reply_t> version(
      xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
  const std::uint32_t clipboard = InternAtom(c, "CLIPBOARD");
  if (!extension || !extension->present || !version || clipboard == XCB_NONE) {
    connection_.Reset();
    return;
  }
  firstEvent_ = extension->first_event;
  clipboard_ = clipboard;
  xcb_xfixes_select_selection_input(c, connection_.Screen()->root, clipboard_,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
  xcb_flush(c);
}

TX11SelectionWatch::~TX11SelectionWatch() = default;

bool TX11SelectionWatch::ReadEvents() {
  bool taken = false;
  while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_.Get())}) {
    if ((event->response_type & 0x7f) != firstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) continue;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event.get());
    if (notify->selection == clipboard_ &&
        notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
        notify->owner != XCB_NONE)
      taken = true;
  }
  return taken;
}

int TX11SelectionWatch::Descriptor() const {
  return connection_.Connected() ? xcb_get_file_descriptor(connection_.Get()) : -1;
}

void TX11SelectionWatch::Mark() {
  if (!connection_.Connected()) return;
  // A round trip: every event the server sent before it has arrived once its reply is here, so
  // the owner changes before this moment are all read, and forgotten, now.
  XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(
      connection_.Get(), xcb_get_input_focus(connection_.Get()), nullptr));
  ReadEvents();
}

bool TX11SelectionWatch::WaitForNewOwner(int timeoutMs) {
  if (!connection_.Connected()) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (ReadEvents()) return true;
    if (connection_.Broken()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{xcb_get_file_descriptor(connection_.Get()), POLLIN, 0};
    ::poll(&wait, 1, static_cast<int>(left.count()));
  }
}

}  // namespace kestrix
