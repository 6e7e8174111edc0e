#include "platform/wayland/ToplevelFocus.h"

#include <poll.h>
#include <wayland-client.h>
#include <wlr-foreign-toplevel-management-unstable-v1-client-protocol.h>

#include <chrono>
#include <map>

#include "platform/wayland/WaylandConnection.h"

namespace kestrix {

struct TToplevelFocus::TState {
  struct TWindow {
    std::uint64_t Id = 0;
    bool Activated = false;  // as of the last "done"
    bool Pending = false;    // as the state events since then say
  };

  TWaylandConnection Connection;
  zwlr_foreign_toplevel_manager_v1* Manager = nullptr;
  std::map<zwlr_foreign_toplevel_handle_v1*, TWindow> Windows;
  std::uint64_t NextId = 1;

  static void Toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                       zwlr_foreign_toplevel_handle_v1* handle) {
    auto* state = static_cast<TState*>(data);
    static const zwlr_foreign_toplevel_handle_v1_listener handleListener{
        Title, AppId, OutputEnter, OutputLeave, StateEvent, Done, Closed, Parent};
    state->Windows[handle] = {state->NextId++, false, false};
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, state);
  }
  static void Finished(void*, zwlr_foreign_toplevel_manager_v1*) {}

  static void Title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
  static void AppId(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
  static void OutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void OutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void StateEvent(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
    auto* state = static_cast<TState*>(data);
    bool activated = false;
    const auto* entries = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
      if (entries[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) activated = true;
    state->Windows[handle].Pending = activated;
  }
  static void Done(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    TWindow& window = static_cast<TState*>(data)->Windows[handle];
    window.Activated = window.Pending;
  }
  static void Closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    static_cast<TState*>(data)->Windows.erase(handle);
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
  }
  static void Parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

  std::optional<std::uint64_t> Current() const {
    for (const auto& [handle, window] : Windows)
      if (window.Activated) return window.Id;
    return std::nullopt;
  }
};

TToplevelFocus::TToplevelFocus() : state_(std::make_unique<TState>()) {
  TState& s = *state_;
  s.Manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
      s.Connection.Bind(zwlr_foreign_toplevel_manager_v1_interface, 1));
  if (!s.Manager) return;
  static const zwlr_foreign_toplevel_manager_v1_listener managerListener{TState::Toplevel,
                                                                         TState::Finished};
  zwlr_foreign_toplevel_manager_v1_add_listener(s.Manager, &managerListener, &s);
  // The windows there are now, then their states.
  wl_display_roundtrip(s.Connection.Display());
  wl_display_roundtrip(s.Connection.Display());
}

TToplevelFocus::~TToplevelFocus() {
  TState& s = *state_;
  for (auto& [handle, window] : s.Windows) zwlr_foreign_toplevel_handle_v1_destroy(handle);
  if (s.Manager) zwlr_foreign_toplevel_manager_v1_stop(s.Manager);
}

bool TToplevelFocus::Available() const { return state_->Manager && !state_->Connection.Broken(); }

std::optional<std::uint64_t> TToplevelFocus::Focused() {
  if (!Available() || wl_display_roundtrip(state_->Connection.Display()) < 0) return std::nullopt;
  return state_->Current();
}

bool TToplevelFocus::WaitForFocus(std::uint64_t window, int timeoutMs) {
  TState& s = *state_;
  if (!Available()) return false;
  wl_display* display = s.Connection.Display();
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (wl_display_roundtrip(display) < 0) return false;
  while (s.Current() != window) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // Wait for the compositor to say more, then handle it.
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    wl_display_flush(display);
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) > 0) {
      if (wl_display_read_events(display) < 0) return false;
    } else {
      wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) return false;
  }
  return true;
}

}  // namespace kestrix
