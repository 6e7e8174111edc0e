// File > Settings...: the settings dialog on the live options record.
#include "options/dialog/SettingsForm.h"
#include "window/Form1.h"

namespace kestrix {

void TForm1::Settings1Click() {
  ShowSettings(Options, Platform.Dialogs, Platform.Help);
  // Also after Cancel: the viewer shows the live record's font whatever happened.
  ApplyViewerFont();
}

}  // namespace kestrix
