#pragma once
// What the test X clients (a clipboard owner, a clipboard manager) share beyond the program's own
// xcb helpers (platform/linux/Xcb.h): the answer to a selection request.
#include <xcb/xcb.h>

#include <cstdint>

namespace kestrix::test {

// Tells the requestor its request is answered in `property`, or refused (XCB_NONE).
inline void AnswerRequest(xcb_connection_t* connection,
                          const xcb_selection_request_event_t& request, std::uint32_t property) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = property;
  xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&notify));
}

}  // namespace kestrix::test
