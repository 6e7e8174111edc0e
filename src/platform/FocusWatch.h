#pragma once
// Which window has the focus, where the session lets a program know it: how the launcher makes
// sure that keys it types go to the window the user had when pressing the shortcut. Plain C++.
#include <cstdint>
#include <optional>

namespace kestrix {

class IFocusWatch {
 public:
  virtual ~IFocusWatch() = default;

  // The window that has the focus now, as a number that stays that window's while it exists;
  // nothing when no window has it.
  virtual std::optional<std::uint64_t> Focused() = 0;

  // Waits up to `timeoutMs` for `window` to have the focus (again, after a window of ours had
  // it); true as soon as it has.
  virtual bool WaitForFocus(std::uint64_t window, int timeoutMs) = 0;
};

}  // namespace kestrix
