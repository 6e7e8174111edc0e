#pragma once
// The Linux implementations of every host service, and the TPlatform over them.
#include <string>

#include "platform/Platform.h"
#include "platform/linux/DBusLauncherNotices.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/QtClipboard.h"
#include "platform/linux/QtDialogs.h"

namespace kestrix {

struct TLinuxPlatform {
  explicit TLinuxPlatform(const std::string& appDir) : Help(appDir, Shell, Dialogs) {}

  TQtDialogs Dialogs;
  TQtClipboard Clipboard;
  TQtClipboardWatcher ClipboardWatcher;
  TDBusLauncherNotices Launcher;
  TLinuxShell Shell;
  THtmlHelp Help;
  TPlatform Platform{Dialogs, Clipboard, ClipboardWatcher, Launcher, Shell, Help};
};

}  // namespace kestrix
