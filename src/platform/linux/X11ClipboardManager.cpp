#include "platform/linux/X11ClipboardManager.h"

#include <xcb/xcb.h>

#include <chrono>
#include <memory>

#include "platform/linux/X11SelectionReader.h"
#include "platform/linux/Xcb.h"
#include "platform/linux/XcbConnection.h"

namespace kestrix {

namespace {

using Clock = std::chrono::steady_clock;

// How often the wait looks whether the manager is still there.
constexpr auto ManagerCheckInterval = std::chrono::milliseconds(500);
// How long each turn of serving lasts before the manager's answer is looked for.
constexpr int ServeIntervalMs = 5;

}  // namespace

bool SaveToClipboardManager(const std::function<void(int)>& serveFor) {
  TXcbConnection connection;
  if (!connection.Connected()) return false;
  xcb_connection_t* c = connection.Get();
  const std::uint32_t managerSelection = InternAtom(c, "CLIPBOARD_MANAGER");
  const std::uint32_t saveTargets = InternAtom(c, "SAVE_TARGETS");
  // The property names no targets: the manager saves all that the clipboard offers.
  const std::uint32_t property = InternAtom(c, "KESTRIX_SAVE_TARGETS");
  if (managerSelection == XCB_NONE || saveTargets == XCB_NONE || property == XCB_NONE) return false;
  const std::uint32_t manager = SelectionOwner(c, managerSelection);
  if (manager == XCB_NONE) return false;

  const std::uint32_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection.Screen()->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_delete_property(c, window, property);
  xcb_convert_selection(c, window, managerSelection, saveTargets, property, XCB_CURRENT_TIME);
  xcb_flush(c);

  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(ClipboardTimeoutSeconds()));
  auto nextCheck = Clock::now() + ManagerCheckInterval;
  while (Clock::now() < deadline) {
    serveFor(ServeIntervalMs);
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      std::unique_ptr<xcb_generic_event_t, FreeDeleter> owned(event);
      if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) continue;
      auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
      if (notify->requestor != window || notify->selection != managerSelection ||
          notify->target != saveTargets)
        continue;
      // None is the manager's way of saying it could not save the clipboard.
      return notify->property != XCB_NONE;
    }
    if (connection.Broken()) return false;
    if (Clock::now() >= nextCheck) {
      if (SelectionOwner(c, managerSelection) != manager) return false;
      nextCheck = Clock::now() + ManagerCheckInterval;
      continue;
    }
  }
  return false;
}

}  // namespace kestrix
