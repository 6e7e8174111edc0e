#pragma once
// Which program edits a clipboard of each type: the options' editor path and use-default flag
// per type, what they settle without asking, and what the editor choice dialog stores.
#include <cstdint>
#include <optional>
#include <string>

#include "options/Options.h"

namespace kestrix {

struct TEditorSetting {
  std::string Path;  // the editor's command text; empty when none is set
  bool UseDefault = false;
};

// The editor fields of `type` (text, graphics, RTF); nullopt for a type that cannot be edited.
std::optional<TEditorSetting> EditorSetting(const TOptionsRecord& options, std::uint8_t type);

// The editor of "Edit with default editor": the configured path, or empty for the desktop's
// default application when the use-default flag is set or no path is.
std::string ConfiguredEditor(const TOptionsRecord& options, std::uint8_t type);

enum class TEditorDecision {
  Settled,      // `editor` holds the program, or empty for the default application
  Ask,          // nothing set: the editor choice dialog asks
  NotEditable,  // a type no editor takes
};
// The options' answer before any dialog: the use-default flag wins over a path.
TEditorDecision DecideEditor(const TOptionsRecord& options, std::uint8_t type, std::string& editor);

// What the editor choice dialog's Ok or "Default" keeps: with `always`, the chosen program as the
// type's path (empty for the default application); the use-default flag as `useDefault`. A
// program too long for the path field is not stored (false), as a cut path would start
// something else.
bool StoreEditorChoice(TOptionsRecord& options, std::uint8_t type, const std::string& editor,
                       bool always, bool useDefault);

}  // namespace kestrix
