#pragma once
// Whether a program took the clipboard after a given moment: how the launcher tells a Ctrl+C that
// copied something from one sent to a program with nothing selected, which leaves the clipboard
// as it was. Plain C++.

namespace kestrix {

class ISelectionWatch {
 public:
  virtual ~ISelectionWatch() = default;

  // From now on: owner changes before this call do not count.
  virtual void Mark() = 0;

  // True as soon as a program has taken the clipboard since Mark(), false when none has within
  // `timeoutMs`.
  virtual bool WaitForNewOwner(int timeoutMs) = 0;
};

}  // namespace kestrix
