#include "launcher/SessionKind.h"

namespace kestrix {

bool GlobalShortcutsPossible(std::string_view qtPlatform, const char* waylandDisplay,
                             const char* sessionType) {
  if (qtPlatform != "xcb") return false;
  if (waylandDisplay && *waylandDisplay) return false;
  return !(sessionType && std::string_view(sessionType) == "wayland");
}

}  // namespace kestrix
