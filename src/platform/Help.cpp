#include "platform/Help.h"

#include <cstdio>

#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "base/FileIo.h"

namespace kestrix {

std::string HelpFilePath(const std::string& appDir) { return appDir + "HELP/kestrix.html"; }

std::string HelpAnchor(int context) { return "context-" + std::to_string(context); }

std::string HelpUrl(const std::string& appDir, int context) {
  // Bytes outside the unreserved set and "/" are percent-encoded, so blanks, "#" and "%" in the
  // program's directory do not break the address.
  std::string url = "file://";
  for (unsigned char c : HelpFilePath(appDir)) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url + "#" + HelpAnchor(context);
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
