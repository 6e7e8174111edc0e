#include "platform/Help.h"

#include "platform/Dialogs.h"
#include "platform/ForwardingPage.h"
#include "platform/Shell.h"
#include "base/FileIo.h"

namespace kestrix {

std::string HelpFilePath(const std::string& appDir) { return appDir + "HELP/kestrix.html"; }

std::string HelpAnchor(int context) { return "context-" + std::to_string(context); }

std::string HelpUrl(const std::string& appDir, int context) {
  return FileUrl(HelpFilePath(appDir)) + "#" + HelpAnchor(context);
}

void THtmlHelp::ShowHelp(int context) {
  std::string path = HelpFilePath(filesDir_);
  if (!FileExists(path)) {
    ShowError(dialogs_, "The help file " + path + " was not found.");
    return;
  }
  if (!shell_.OpenUrl(HelpUrl(filesDir_, context)))
    ShowError(dialogs_, "The help could not be shown: no web browser could be started.");
}

}  // namespace kestrix
