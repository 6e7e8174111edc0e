#pragma once
// Desktop notifications through the freedesktop Notifications service on the session bus.
#include <string>

namespace kestrix {

inline constexpr char NotificationsService[] = "org.freedesktop.Notifications";
inline constexpr char NotificationsPath[] = "/org/freedesktop/Notifications";

class TDesktopNotifier {
 public:
  virtual ~TDesktopNotifier() = default;
  // Shows `body` under the program's name; never waits. Without a bus or a notification
  // service nothing is shown, silently.
  virtual void Notify(const std::string& body);
};

}  // namespace kestrix
