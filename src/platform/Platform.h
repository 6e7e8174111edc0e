#pragma once
// Every host service the program uses, in one object: main() builds it with the Linux
// implementations, tests with their doubles.
#include "platform/Clipboard.h"
#include "platform/ClipboardViewer.h"
#include "platform/Dialogs.h"
#include "platform/Help.h"
#include "platform/LauncherNotices.h"
#include "platform/Shell.h"

namespace kestrix {

struct TPlatform {
  IDialogs& Dialogs;
  IClipboard& Clipboard;
  IClipboardWatcher& ClipboardWatcher;
  ILauncherNotices& Launcher;
  IShell& Shell;
  IHelp& Help;
};

}  // namespace kestrix
