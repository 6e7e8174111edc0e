// File > Settings...: the settings dialog on the live options record.
#include "options/dialog/SettingsForm.h"
#include "commands/SettingsCommands.h"
#include "platform/linux/DesktopServices.h"

namespace kestrix {

void TSettingsCommands::Settings1Click() {
  const std::string& appDir = context_.Store.Banks().AppDir();
  THistorySettings history = LoadHistorySettings(appDir);
  const THistorySettings shown = history;
  if (ShowSettings(context_.Store.Options(), context_.Dialogs, context_.Help, &history,
                   TDesktopServices::OfProcess().Plan().BackgroundChanges)) {
    // Over what the file holds now: the launcher's Pause may have changed meanwhile.
    THistorySettings now = LoadHistorySettings(appDir);
    now.Keep = history.Keep;
    now.LimitMb = history.LimitMb;
    if (history != shown && !SaveHistorySettings(appDir, now))
      ShowError(context_.Dialogs, "Cannot write " + appDir + HistorySettingsFileName);
  }
  // Also after Cancel: the viewer shows the live record's font whatever happened.
  context_.Clips.ApplyViewerFont();
}

}  // namespace kestrix
