#pragma once
// Keys typed for the focused window through the compositor's virtual keyboard protocol
// (wlroots compositors). Plain C++ over libwayland-client and xkbcommon; no toolkit.
#include <cstdint>
#include <memory>

#include "platform/KeySender.h"

namespace kestrix {

class TVirtualKeyboard : public IKeySender {
 public:
  // Connects to the compositor named by WAYLAND_DISPLAY and makes a keyboard of our own on its
  // first seat, with a US keymap: the keys are found by their symbols in that keymap, whatever
  // layout the user types with. Available() is false when any of that fails.
  TVirtualKeyboard();
  ~TVirtualKeyboard() override;
  TVirtualKeyboard(const TVirtualKeyboard&) = delete;
  TVirtualKeyboard& operator=(const TVirtualKeyboard&) = delete;

  bool Available() const;
  // Not once the compositor has ended the connection.
  bool CanSend() const override { return Available(); }

  // Nothing to wait for: the keys sent carry their own modifier state, which the compositor
  // hands the focused window with them in place of that of the keyboard the user's shortcut may
  // still be held on.
  void WaitForRelease(int timeoutMs) override;
  void StartedByCommand() override {}
  void SendCtrlKey(std::uint32_t keySym) override;

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace kestrix
