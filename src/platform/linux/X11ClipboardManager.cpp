#include "platform/linux/X11ClipboardManager.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <memory>

#include "platform/linux/X11SelectionReader.h"
#include "platform/linux/Xcb.h"

namespace kestrix {

namespace {

using Clock = std::chrono::steady_clock;

struct TXcbConnection {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ~TXcbConnection() { xcb_disconnect(c); }
  bool Ok() const { return !xcb_connection_has_error(c); }
  std::uint32_t Atom(const char* name) const { return InternAtom(c, name); }
  std::uint32_t Owner(std::uint32_t selection) const { return SelectionOwner(c, selection); }
};

// How often the wait looks whether the manager is still there.
constexpr auto ManagerCheckInterval = std::chrono::milliseconds(500);
// How long the wait sleeps between turns of serving.
constexpr int ServeIntervalMs = 5;

}  // namespace

bool SaveToClipboardManager(const std::function<void()>& serve) {
  TXcbConnection x;
  if (!x.Ok()) return false;
  const std::uint32_t managerSelection = x.Atom("CLIPBOARD_MANAGER");
  const std::uint32_t saveTargets = x.Atom("SAVE_TARGETS");
  // The property names no targets: the manager saves all that the clipboard offers.
  const std::uint32_t property = x.Atom("KESTRIX_SAVE_TARGETS");
  if (managerSelection == XCB_NONE || saveTargets == XCB_NONE || property == XCB_NONE) return false;
  const std::uint32_t manager = x.Owner(managerSelection);
  if (manager == XCB_NONE) return false;

  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
  const std::uint32_t window = xcb_generate_id(x.c);
  xcb_create_window(x.c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_delete_property(x.c, window, property);
  xcb_convert_selection(x.c, window, managerSelection, saveTargets, property, XCB_CURRENT_TIME);
  xcb_flush(x.c);

  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(ClipboardTimeoutSeconds()));
  auto nextCheck = Clock::now() + ManagerCheckInterval;
  while (Clock::now() < deadline) {
    serve();
    while (xcb_generic_event_t* event = xcb_poll_for_event(x.c)) {
      std::unique_ptr<xcb_generic_event_t, FreeDeleter> owned(event);
      if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) continue;
      auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
      if (notify->requestor != window || notify->selection != managerSelection ||
          notify->target != saveTargets)
        continue;
      // None is the manager's way of saying it could not save the clipboard.
      return notify->property != XCB_NONE;
    }
    if (xcb_connection_has_error(x.c)) return false;
    if (Clock::now() >= nextCheck) {
      if (x.Owner(managerSelection) != manager) return false;
      nextCheck = Clock::now() + ManagerCheckInterval;
      continue;
    }
    pollfd descriptor{xcb_get_file_descriptor(x.c), POLLIN, 0};
    ::poll(&descriptor, 1, ServeIntervalMs);
  }
  return false;
}

}  // namespace kestrix
