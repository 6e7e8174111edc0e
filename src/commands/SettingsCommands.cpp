// File > Settings...: the settings dialog on the live options record.
#include "options/dialog/SettingsForm.h"
#include "commands/SettingsCommands.h"

namespace kestrix {

void TSettingsCommands::Settings1Click() {
  ShowSettings(context_.Store.Options(), context_.Dialogs, context_.Help);
  // Also after Cancel: the viewer shows the live record's font whatever happened.
  context_.Clips.ApplyViewerFont();
}

}  // namespace kestrix
