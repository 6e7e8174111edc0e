#pragma once
// A connection of our own to the compositor named by WAYLAND_DISPLAY and the globals it announced,
// from which each client of ours binds what it needs. Plain C++ over libwayland-client.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wayland/DataControlChoice.h"

struct wl_display;
struct wl_registry;
struct wl_interface;

namespace kestrix {

class TWaylandConnection {
 public:
  // Connects and reads the globals (one round trip).
  TWaylandConnection();
  // Disconnects, after sending what is still queued; the caller's objects are gone by then.
  ~TWaylandConnection();
  TWaylandConnection(const TWaylandConnection&) = delete;
  TWaylandConnection& operator=(const TWaylandConnection&) = delete;

  wl_display* Display() const { return display_; }
  // No connection, or the compositor ended it with an error.
  bool Broken() const;

  // The globals the compositor offers now.
  std::vector<TWaylandGlobal> Globals() const;

  // Binds the first global of `interface` at `version`, or lower where the compositor offers
  // less; null when it offers none.
  void* Bind(const wl_interface& interface, std::uint32_t version);

 private:
  struct TGlobal {
    std::uint32_t Name;
    std::string Interface;
    std::uint32_t Version;
  };
  static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version);
  static void GlobalRemove(void* data, wl_registry* registry, std::uint32_t name);

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  std::vector<TGlobal> globals_;
};

}  // namespace kestrix
