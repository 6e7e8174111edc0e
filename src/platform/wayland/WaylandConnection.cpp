#include "platform/wayland/WaylandConnection.h"

#include <wayland-client.h>

#include <algorithm>

namespace kestrix {

TWaylandConnection::TWaylandConnection() {
  display_ = wl_display_connect(nullptr);
  if (!display_) return;
  registry_ = wl_display_get_registry(display_);
  static const wl_registry_listener listener{Global, GlobalRemove};
  wl_registry_add_listener(registry_, &listener, this);
  wl_display_roundtrip(display_);
}

TWaylandConnection::~TWaylandConnection() {
  if (!display_) return;
  if (registry_) wl_registry_destroy(registry_);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

bool TWaylandConnection::Broken() const { return !display_ || wl_display_get_error(display_) != 0; }

std::vector<TWaylandGlobal> TWaylandConnection::Globals() const {
  std::vector<TWaylandGlobal> globals;
  globals.reserve(globals_.size());
  for (const TGlobal& global : globals_) globals.push_back({global.Interface, global.Version});
  return globals;
}

void* TWaylandConnection::Bind(const wl_interface& interface, std::uint32_t version) {
  if (Broken()) return nullptr;
  for (const TGlobal& global : globals_)
    if (global.Interface == interface.name)
      return wl_registry_bind(registry_, global.Name, &interface,
                              std::min(version, global.Version));
  return nullptr;
}

void TWaylandConnection::Global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                                std::uint32_t version) {
  static_cast<TWaylandConnection*>(data)->globals_.push_back({name, interface, version});
}

void TWaylandConnection::GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  auto& globals = static_cast<TWaylandConnection*>(data)->globals_;
  globals.erase(std::remove_if(globals.begin(), globals.end(),
                               [name](const TGlobal& global) { return global.Name == name; }),
                globals.end());
}

}  // namespace kestrix
