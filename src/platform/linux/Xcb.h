#pragma once
// What our xcb clients share: replies and events owned as xcb hands them out (to be freed with
// free), atoms by name, and the keys of a keysym.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace kestrix {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The atom of `name`, made when missing; XCB_NONE when the server does not answer.
inline std::uint32_t InternAtom(xcb_connection_t* connection, std::string_view name) {
  XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  return reply ? reply->atom : XCB_NONE;
}

// The owner of `selection`; XCB_NONE when it has none or the server does not answer.
inline std::uint32_t SelectionOwner(xcb_connection_t* connection, std::uint32_t selection) {
  XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, selection), nullptr));
  return reply ? reply->owner : XCB_NONE;
}

// Tells the requestor of a selection that its request is answered in `property`, or refused
// (XCB_NONE).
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

// The key codes of the keys that carry `keySym` in the keyboard map of `symbols`; none when no
// key does.
inline std::vector<std::uint8_t> KeyCodesOf(xcb_key_symbols_t* symbols, std::uint32_t keySym) {
  std::vector<std::uint8_t> codes;
  std::unique_ptr<xcb_keycode_t, FreeDeleter> list(xcb_key_symbols_get_keycode(symbols, keySym));
  for (const xcb_keycode_t* code = list.get(); code && *code != XCB_NO_SYMBOL; ++code)
    codes.push_back(*code);
  return codes;
}

}  // namespace kestrix
