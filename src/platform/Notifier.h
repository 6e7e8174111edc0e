#pragma once
// Short notices shown by the desktop beside whatever has the focus (the launcher has no window of
// its own to show them in). Plain C++.
#include <string>

namespace kestrix {

class INotifier {
 public:
  virtual ~INotifier() = default;
  // Shows `body` under the program's name; never waits. Without a way to show it, nothing is
  // shown, silently.
  virtual void Notify(const std::string& body) = 0;
};

}  // namespace kestrix
