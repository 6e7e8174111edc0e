#pragma once
// Keys sent to the focused window as if typed: a paste's Ctrl+V, a copy's Ctrl+C. Plain C++.
#include <cstdint>

namespace kestrix {

class IKeySender {
 public:
  virtual ~IKeySender() = default;

  // False while keys cannot be sent: not granted yet, or refused.
  virtual bool CanSend() const { return true; }

  // Makes ready to send, asking the desktop for the grant the first time keys are needed (which
  // may wait for the user); false when keys cannot be sent.
  virtual bool Prepare() { return CanSend(); }

  // Waits until the keys of the last combination pressed are up; what is still held after
  // `timeoutMs` is released, so that keys sent next reach the other program without them.
  virtual void WaitForRelease(int timeoutMs) = 0;

  // The next action was started by a command that the desktop ran on a shortcut of its own,
  // whose keys are unknown here: WaitForRelease then waits for every modifier key.
  virtual void StartedByCommand() = 0;

  // Presses and releases Ctrl + the key of `keySym` for the focused window.
  virtual void SendCtrlKey(std::uint32_t keySym) = 0;
};

}  // namespace kestrix
