#pragma once
// The focused window of a wlroots compositor, told by its foreign toplevel protocol: the window
// whose state is "activated". Plain C++ over libwayland-client.
#include <memory>

#include "platform/FocusWatch.h"

namespace kestrix {

class TToplevelFocus : public IFocusWatch {
 public:
  // Connects to the compositor named by WAYLAND_DISPLAY; Available() is false without the
  // protocol.
  TToplevelFocus();
  ~TToplevelFocus() override;
  TToplevelFocus(const TToplevelFocus&) = delete;
  TToplevelFocus& operator=(const TToplevelFocus&) = delete;

  bool Available() const;
  std::optional<std::uint64_t> Focused() override;
  bool WaitForFocus(std::uint64_t window, int timeoutMs) override;

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace kestrix
