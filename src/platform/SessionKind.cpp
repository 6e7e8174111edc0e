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

TClipboardRoute ChooseClipboardRoute(bool waylandSession, bool dataControl,
                                     const char* x11Display) {
  if (waylandSession && dataControl) return TClipboardRoute::DataControl;
  if (x11Display && *x11Display) return TClipboardRoute::X11;
  return TClipboardRoute::Toolkit;
}

}  // namespace kestrix
