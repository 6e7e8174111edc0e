#pragma once
// The freedesktop clipboard-manager convention on X11: a program that owns the CLIPBOARD asks the
// owner of CLIPBOARD_MANAGER to save it (SAVE_TARGETS) before it ends. Plain xcb; no Qt object.
#include <functional>

namespace kestrix {

// Asks the clipboard manager to save every target of the CLIPBOARD and waits for its answer.
// While the manager reads the targets, `serveFor(ms)` is called again and again: the clipboard's
// owner (this process) must answer the manager's requests meanwhile, for that long each turn. True
// once the manager reports the clipboard saved; false when no program owns CLIPBOARD_MANAGER, or it
// refuses, goes away, or stays silent for the clipboard deadline (KESTRIX_CLIPBOARD_TIMEOUT, else
// 30 s).
bool SaveToClipboardManager(const std::function<void(int)>& serveFor);

}  // namespace kestrix
