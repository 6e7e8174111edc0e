#pragma once
// `kestrix --bind-gnome-shortcuts` and `--unbind-gnome-shortcuts`: the launcher's commands
// written into, or taken out of, GNOME's custom keybindings through the gsettings program.
#include <string>

#include "options/Options.h"

namespace kestrix {

// Binds the shortcuts of `options` (with `history`, the history menu's too) to commands running
// `program` (or, when !bind, removes every binding of ours and nothing else). Empty on success,
// else what went wrong.
std::string ChangeGnomeShortcuts(const TOptionsRecord& options, const std::string& program,
                                 bool bind, bool history = false);

}  // namespace kestrix
