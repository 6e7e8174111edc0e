// A test clipboard manager on X11: owns CLIPBOARD_MANAGER and, when asked to SAVE_TARGETS, reads
// every target the CLIPBOARD offers (INCR included) into DIR, one file per target ("/" in a name
// becomes "_"), before it answers. Once the clipboard has no owner it takes it over and serves
// what it saved, as desktop clipboard managers do, plus a target of its own,
// KESTRIX_SAVED_BY_MANAGER.
//
//   fake_clipboard_manager DIR [--refuse]
//
// --refuse answers every save request with a failure. Prints "ready" once it owns
// CLIPBOARD_MANAGER, "saved N" after each save and "owner" once it serves the clipboard.
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/Xcb.h"
#include "support/XcbTestClient.h"

namespace {

using Clock = std::chrono::steady_clock;
using Event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

xcb_connection_t* connection;
std::uint32_t window;

std::uint32_t Atom(const char* name) { return kestrix::InternAtom(connection, name); }

std::string AtomName(std::uint32_t atom) {
  std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
      xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr),
      &std::free);
  if (!reply) return {};
  return std::string(xcb_get_atom_name_name(reply.get()),
                     static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

std::uint32_t Owner(std::uint32_t selection) {
  return kestrix::SelectionOwner(connection, selection);
}

// The next event that `wanted` accepts within 10 s; others that come meanwhile are kept for later.
std::vector<Event> deferred;
template <typename Wanted>
Event WaitFor(Wanted wanted) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    xcb_flush(connection);
    if (xcb_generic_event_t* raw = xcb_poll_for_event(connection)) {
      Event event(raw, &std::free);
      if (wanted(event.get())) return event;
      deferred.push_back(std::move(event));
      continue;
    }
    if (xcb_connection_has_error(connection) || Clock::now() >= deadline)
      return Event(nullptr, &std::free);
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    ::poll(&descriptor, 1, 50);
  }
}

struct Reply {
  std::uint32_t type = 0;
  std::string data;
};

Reply ReadProperty(std::uint32_t property) {
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(connection,
                             xcb_get_property(connection, 1, window, property,
                                              XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                             nullptr),
      &std::free);
  Reply result;
  if (!reply) return result;
  result.type = reply->type;
  result.data.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  return result;
}

// One target of the CLIPBOARD, read into our property the way any requestor reads it.
bool Convert(std::uint32_t clipboard, std::uint32_t target, std::uint32_t incr, std::string& data) {
  const std::uint32_t property = Atom("KESTRIX_MANAGER_READ");
  xcb_convert_selection(connection, window, clipboard, target, property, XCB_CURRENT_TIME);
  Event notify = WaitFor([&](xcb_generic_event_t* e) {
    if ((e->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
    auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
    return n->requestor == window && n->target == target;
  });
  if (!notify ||
      reinterpret_cast<xcb_selection_notify_event_t*>(notify.get())->property == XCB_NONE)
    return false;
  Reply first = ReadProperty(property);
  if (first.type != incr) {
    data = std::move(first.data);
    return true;
  }
  data.clear();
  for (;;) {
    Event piece = WaitFor([&](xcb_generic_event_t* e) {
      if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
      auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
      return n->window == window && n->atom == property && n->state == XCB_PROPERTY_NEW_VALUE;
    });
    if (!piece) return false;
    Reply chunk = ReadProperty(property);
    if (chunk.data.empty()) return true;
    data += chunk.data;
  }
}

void Notify(const xcb_selection_request_event_t& request, std::uint32_t property) {
  kestrix::test::AnswerRequest(connection, request, property);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  const bool refuse = argc > 2 && std::strcmp(argv[2], "--refuse") == 0;

  int screenNumber = 0;
  connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) return 3;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  window = xcb_generate_id(connection);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  const std::uint32_t managerSelection = Atom("CLIPBOARD_MANAGER"),
                      saveTargets = Atom("SAVE_TARGETS"), clipboard = Atom("CLIPBOARD"),
                      targets = Atom("TARGETS"), incr = Atom("INCR"),
                      marker = Atom("KESTRIX_SAVED_BY_MANAGER");
  const std::vector<std::uint32_t> meta{targets, Atom("MULTIPLE"), Atom("TIMESTAMP"), saveTargets};
  xcb_set_selection_owner(connection, window, managerSelection, XCB_CURRENT_TIME);
  xcb_flush(connection);
  if (Owner(managerSelection) != window) return 4;
  std::printf("ready\n");
  std::fflush(stdout);

  struct Saved {
    std::uint32_t atom;
    std::string data;
  };
  std::vector<Saved> saved;
  bool waitingForNoOwner = false, owner = false;

  for (;;) {
    xcb_flush(connection);
    Event event(nullptr, &std::free);
    if (!deferred.empty()) {
      event = std::move(deferred.front());
      deferred.erase(deferred.begin());
    } else if (xcb_generic_event_t* raw = xcb_poll_for_event(connection)) {
      event.reset(raw);
    } else {
      if (xcb_connection_has_error(connection)) return 0;
      if (waitingForNoOwner && Owner(clipboard) == XCB_NONE) {
        xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
        waitingForNoOwner = false;
        owner = Owner(clipboard) == window;
        if (owner) std::printf("owner\n");
        std::fflush(stdout);
      }
      pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
      ::poll(&descriptor, 1, 20);
      continue;
    }
    const int type = event->response_type & 0x7F;
    if (type == XCB_SELECTION_CLEAR) {
      owner = false;
      continue;
    }
    if (type != XCB_SELECTION_REQUEST) continue;
    auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event.get());
    const std::uint32_t property = request.property ? request.property : request.target;

    if (request.selection == managerSelection) {
      if (request.target != saveTargets || refuse) {
        Notify(request, XCB_NONE);
        continue;
      }
      std::string list;
      if (!Convert(clipboard, targets, incr, list)) {
        Notify(request, XCB_NONE);
        continue;
      }
      saved.clear();
      for (std::size_t at = 0; at + 4 <= list.size(); at += 4) {
        std::uint32_t atom;
        std::memcpy(&atom, list.data() + at, 4);
        if (std::find(meta.begin(), meta.end(), atom) != meta.end()) continue;
        Saved target{atom, {}};
        if (!Convert(clipboard, atom, incr, target.data)) continue;
        std::string name = AtomName(atom);
        std::replace(name.begin(), name.end(), '/', '_');
        std::ofstream(dir + "/" + name, std::ios::binary) << target.data;
        saved.push_back(std::move(target));
      }
      Notify(request, property);
      std::printf("saved %zu\n", saved.size());
      std::fflush(stdout);
      waitingForNoOwner = true;
      continue;
    }

    if (request.selection != clipboard || !owner) {
      Notify(request, XCB_NONE);
      continue;
    }
    if (request.target == targets) {
      std::vector<std::uint32_t> atoms{targets, marker};
      for (const Saved& s : saved) atoms.push_back(s.atom);
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                          XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(atoms.size()),
                          atoms.data());
      Notify(request, property);
      continue;
    }
    std::string data = request.target == marker ? std::string("yes") : std::string();
    bool found = request.target == marker;
    for (const Saved& s : saved)
      if (s.atom == request.target) data = s.data, found = true;
    // What it serves back is small in the tests: one request carries it.
    if (!found || data.size() > 256 * 1024) {
      Notify(request, XCB_NONE);
      continue;
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                        request.target, 8, static_cast<std::uint32_t>(data.size()), data.data());
    Notify(request, property);
  }
}
