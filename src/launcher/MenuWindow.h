#pragma once
// A launcher menu as a small window centred on the screen, for sessions that let no program put a
// pop-up at the pointer over another program's window (Wayland). It lists the menu's items and
// is worked from the keyboard as the pop-up is: an item's digit or letter takes it, the arrows
// move, Enter takes the marked item, Escape closes; in the paste and copy menus, typed letters
// narrow the list as there. It takes the focus while it is open; the desktop gives it back to the
// program that had it when the window closes.
#include <QAction>
#include <QMenu>

namespace kestrix {

// Shows `menu`'s items in the window until one is chosen or the window is closed; the chosen
// item, or null.
QAction* ChooseInWindow(QMenu& menu);

// The object name of that window, by which tests find it.
inline constexpr char MenuWindowName[] = "kestrix-menu-window";

}  // namespace kestrix
