#include "platform/SessionKind.h"

namespace kestrix {

bool InWaylandSession(const char* waylandDisplay, const char* sessionType) {
  return (waylandDisplay && *waylandDisplay) ||
         (sessionType && std::string_view(sessionType) == "wayland");
}

bool GlobalShortcutsPossible(std::string_view qtPlatform, const char* waylandDisplay,
                             const char* sessionType) {
  return qtPlatform == "xcb" && !InWaylandSession(waylandDisplay, sessionType);
}

}  // namespace kestrix
