#include "platform/SessionKind.h"

namespace kestrix {

namespace {

bool Set(const char* value) { return value && *value; }

}  // namespace

bool ToolkitStandsIn(std::string_view qtPlatform) {
  return !qtPlatform.empty() && !qtPlatform.starts_with("xcb") &&
         !qtPlatform.starts_with("wayland");
}

bool InWaylandSession(const char* waylandDisplay, const char* sessionType) {
  return Set(waylandDisplay) || (sessionType && std::string_view(sessionType) == "wayland");
}

bool GlobalShortcutsPossible(std::string_view qtPlatform, const char* waylandDisplay,
                             const char* sessionType) {
  return qtPlatform == "xcb" && !InWaylandSession(waylandDisplay, sessionType);
}

TClipboardRoute ChooseClipboardRoute(bool waylandSession, bool dataControl,
                                     const char* x11Display) {
  if (waylandSession && dataControl) return TClipboardRoute::DataControl;
  if (Set(x11Display)) return TClipboardRoute::X11;
  return TClipboardRoute::Toolkit;
}

TDesktopPlan PlanDesktop(const TSessionFacts& facts) {
  TDesktopPlan plan;
  plan.WaylandSession = InWaylandSession(facts.WaylandDisplay, facts.SessionType);
  const bool dataControl = facts.DataControl && Set(facts.WaylandDisplay);
  plan.Route = ChooseClipboardRoute(plan.WaylandSession, dataControl, facts.X11Display);
  const bool toolkitOnX11 = facts.ToolkitPlatform == "xcb";

  // Under X11 another program's offer is read by our own reader and our own offer by the
  // toolkit. A Wayland session without data-control mirrors its clipboard to the programs of its
  // X server, where our reader and offers need no focus, unlike the toolkit's clipboard there.
  if (plan.Route == TClipboardRoute::DataControl) {
    plan.Clipboard = TClipboardKind::DataControl;
    plan.Changes = TChangeSource::DataControl;
  } else if (toolkitOnX11) {
    plan.Clipboard = TClipboardKind::X11;
  } else if (plan.Route == TClipboardRoute::X11 && plan.WaylandSession) {
    plan.Clipboard = TClipboardKind::MirroredX11;
    plan.Changes = TChangeSource::X11;
  }

  if (plan.Route == TClipboardRoute::DataControl)
    plan.Command = TCommandWay::DataControl;
  else if (ToolkitStandsIn(facts.ToolkitPlatform))
    plan.Command = TCommandWay::Toolkit;
  else if (plan.Route == TClipboardRoute::X11)
    plan.Command = TCommandWay::X11;
  else if (plan.WaylandSession)
    plan.Command = TCommandWay::Refused;

  plan.X11Keys =
      GlobalShortcutsPossible(facts.ToolkitPlatform, facts.WaylandDisplay, facts.SessionType);
  plan.PortalShortcuts = plan.WaylandSession;
  plan.VirtualKeyboard = plan.WaylandSession && plan.Route == TClipboardRoute::DataControl;
  plan.RemoteDesktopKeys = plan.WaylandSession;
  plan.MenusInWindow = plan.WaylandSession;
  plan.BackgroundChanges =
      !plan.WaylandSession || plan.Changes != TChangeSource::Toolkit || toolkitOnX11;
  return plan;
}

}  // namespace kestrix
