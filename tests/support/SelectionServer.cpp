// A test owner of the X11 CLIPBOARD selection that misbehaves on purpose: it answers some targets
// late or never, sends large ones by INCR, may ignore TARGETS, or may never stop sending.
//
//   selection_server [--no-targets] [--tell] [--endless NAME] NAME=FILE[@DELAY_MS] ...
//
// --tell prints "answered NAME" once a target's data has been handed over (or its transfer begun),
// so that a test knows its reader has read the offer.
// --endless offers NAME (first) and sends it by INCR without end, naming no size.
// FILE is an absolute path. DELAY_MS -1 never answers that target. Prints "ready" once it owns the
// clipboard; serves until another program takes the clipboard or it is killed.
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/Xcb.h"
#include "support/XcbTestClient.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t IncrAbove = 256 * 1024;
constexpr std::size_t Chunk = 64 * 1024;
constexpr std::size_t EndlessChunk = 256 * 1024;

struct Offer {
  std::string name;
  std::uint32_t atom = 0;
  std::string data;
  int delayMs = 0;
  bool endless = false;
};

struct Pending {
  Clock::time_point due;
  xcb_selection_request_event_t request;
};

struct Transfer {
  const Offer* offer;
  std::size_t sent = 0;
  bool done = false;
};

xcb_connection_t* connection;

std::uint32_t Atom(const char* name) { return kestrix::InternAtom(connection, name); }

void Notify(const xcb_selection_request_event_t& request, std::uint32_t property) {
  kestrix::test::AnswerRequest(connection, request, property);
}

}  // namespace

int main(int argc, char** argv) {
  bool answerTargets = true;
  bool tell = false;
  std::vector<Offer> offers;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--no-targets") {
      answerTargets = false;
      continue;
    }
    if (argument == "--tell") {
      tell = true;
      continue;
    }
    if (argument == "--endless" && i + 1 < argc) {
      Offer offer;
      offer.name = argv[++i];
      offer.data.assign(EndlessChunk, 'e');
      offer.endless = true;
      offers.push_back(std::move(offer));
      continue;
    }
    auto equals = argument.find("=/");  // the file is named by an absolute path
    if (equals == std::string::npos) return 2;
    Offer offer;
    offer.name = argument.substr(0, equals);
    std::string file = argument.substr(equals + 1);
    if (auto at = file.rfind('@'); at != std::string::npos) {
      offer.delayMs = std::atoi(file.c_str() + at + 1);
      file.resize(at);
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return 2;
    offer.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    offers.push_back(std::move(offer));
  }

  int screenNumber = 0;
  connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) return 3;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  const std::uint32_t window = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const std::uint32_t clipboard = Atom("CLIPBOARD"), targets = Atom("TARGETS"), incr = Atom("INCR");
  for (Offer& offer : offers) offer.atom = Atom(offer.name.c_str());
  xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
  xcb_flush(connection);
  std::printf("ready\n");
  std::fflush(stdout);

  std::vector<Pending> pending;
  std::map<std::pair<std::uint32_t, std::uint32_t>, Transfer> transfers;  // (requestor, property)

  auto answer = [&](const xcb_selection_request_event_t& request) {
    const std::uint32_t property = request.property ? request.property : request.target;
    if (request.target == targets) {
      std::vector<std::uint32_t> list{targets};
      for (const Offer& offer : offers) list.push_back(offer.atom);
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                          XCB_ATOM_ATOM, 32, list.size(), list.data());
      Notify(request, property);
      return;
    }
    auto offer = std::find_if(offers.begin(), offers.end(),
                              [&](const Offer& o) { return o.atom == request.target; });
    if (offer == offers.end()) {
      Notify(request, XCB_NONE);
      return;
    }
    if (offer->data.size() > IncrAbove || offer->endless) {
      const std::uint32_t size =
          offer->endless ? 0 : static_cast<std::uint32_t>(offer->data.size());
      const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK, &events);
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32,
                          1, &size);
      transfers[{request.requestor, property}] = Transfer{&*offer};
    } else {
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                          offer->atom, 8, offer->data.size(), offer->data.data());
    }
    Notify(request, property);
    if (tell) {
      std::printf("answered %s\n", offer->name.c_str());
      std::fflush(stdout);
    }
  };

  for (;;) {
    xcb_flush(connection);
    int timeout = -1;
    const auto now = Clock::now();
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->due <= now) {
        answer(it->request);
        it = pending.erase(it);
      } else {
        int wait =
            static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(it->due - now).count()) +
            1;
        timeout = timeout < 0 ? wait : std::min(timeout, wait);
        ++it;
      }
    }
    xcb_flush(connection);
    xcb_generic_event_t* event = xcb_poll_for_event(connection);
    if (!event) {
      if (xcb_connection_has_error(connection)) return 0;
      pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
      ::poll(&descriptor, 1, timeout);
      continue;
    }
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
    switch (event->response_type & 0x7F) {
      case XCB_SELECTION_CLEAR: return 0;
      case XCB_SELECTION_REQUEST: {
        auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        if (request->target == targets) {
          if (answerTargets) answer(*request);
          break;
        }
        auto offer = std::find_if(offers.begin(), offers.end(),
                                  [&](const Offer& o) { return o.atom == request->target; });
        const int delay = offer == offers.end() ? 0 : offer->delayMs;
        if (delay < 0) break;  // never
        pending.push_back({Clock::now() + std::chrono::milliseconds(delay), *request});
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (notify->state != XCB_PROPERTY_DELETE) break;
        auto found = transfers.find({notify->window, notify->atom});
        if (found == transfers.end()) break;
        Transfer& transfer = found->second;
        const std::string& data = transfer.offer->data;
        if (transfer.offer->endless) {
          xcb_change_property(connection, XCB_PROP_MODE_REPLACE, notify->window, notify->atom,
                              transfer.offer->atom, 8, data.size(), data.data());
          break;
        }
        const std::size_t size = std::min(Chunk, data.size() - transfer.sent);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, notify->window, notify->atom,
                            transfer.offer->atom, 8, size, data.data() + transfer.sent);
        transfer.sent += size;
        if (size == 0) transfers.erase(found);
        break;
      }
      default: break;
    }
  }
}
