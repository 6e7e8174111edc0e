#pragma once
// The Linux implementations of every host service, and the TPlatform over them. The clipboard and
// its watcher are the session's, as the composition root picks them.
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/linux/DBusLauncherNotices.h"
#include "platform/linux/DesktopServices.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/ModalDialogReturn.h"
#include "platform/linux/QtDialogs.h"

namespace kestrix {

struct TLinuxPlatform {
  // `programFilesDir` holds the help pages in HELP/ (see ProgramFilesDir). Needs the toolkit's
  // application.
  explicit TLinuxPlatform(const std::string& programFilesDir)
      : Help(programFilesDir, Shell, Dialogs) {}

  TQtDialogs Dialogs;
  std::unique_ptr<IClipboard> Clipboard = TDesktopServices::OfProcess().MakeClipboard();
  std::unique_ptr<IClipboardWatcher> ClipboardWatcher =
      TDesktopServices::OfProcess().MakeClipboardWatcher();
  TDBusLauncherNotices Launcher;
  TLinuxShell Shell;
  THtmlHelp Help;
  TPlatform Platform{Dialogs, *Clipboard, *ClipboardWatcher, Launcher, Shell, Help};
  // The program's modal dialogs come back when their blocked window is activated.
  TModalDialogReturn DialogReturn;
};

}  // namespace kestrix
