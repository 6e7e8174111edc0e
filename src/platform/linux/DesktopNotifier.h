#pragma once
// Desktop notifications through the freedesktop Notifications service on the session bus.
#include <string>

#include "platform/Notifier.h"

namespace kestrix {

inline constexpr char NotificationsService[] = "org.freedesktop.Notifications";
inline constexpr char NotificationsPath[] = "/org/freedesktop/Notifications";

class TDesktopNotifier : public INotifier {
 public:
  // Without a bus or a notification service nothing is shown, silently.
  void Notify(const std::string& body) override;
};

}  // namespace kestrix
