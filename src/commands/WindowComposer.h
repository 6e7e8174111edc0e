#pragma once
// Puts the main window together: makes the window, the context its commands work through and
// the families of commands, and gives each command its one action in the window's menus.
#include <memory>
#include <string>

#include "commands/ArchiveCommands.h"
#include "commands/BankCommands.h"
#include "commands/CaptureCommands.h"
#include "commands/ClipboardCommands.h"
#include "commands/CommandContext.h"
#include "commands/EditCommands.h"
#include "commands/FileHelpCommands.h"
#include "commands/FindCommands.h"
#include "commands/RearrangeCommands.h"
#include "commands/SettingsCommands.h"
#include "window/Form1.h"

namespace kestrix {

class TWindowComposer {
 public:
  TWindowComposer(TPlatform& platform, std::string appDir);
  ~TWindowComposer();

  TForm1& Window() const { return *window_; }
  TCommandContext& Context() { return context_; }

  // The families, for the tests of a command's own guard; a user reaches them through the
  // window's actions.
  TBankCommands& Bank() { return bank_; }
  TClipboardCommands& Clipboard() { return clipboard_; }
  TCaptureCommands& Capture() { return capture_; }
  TEditCommands& Edit() { return edit_; }
  TRearrangeCommands& Rearrange() { return rearrange_; }
  TArchiveCommands& Archive() { return archive_; }

 private:
  void AddCommands();
  template <typename TFamily>
  void Add(const TCommandItem& item, TFamily& family, void (TFamily::*handler)()) {
    window_->AddCommand(item, [&family, handler] { (family.*handler)(); });
  }

  std::unique_ptr<TForm1> window_;
  TCommandContext context_;
  TBankCommands bank_{context_};
  TClipboardCommands clipboard_{context_};
  TCaptureCommands capture_{context_};
  TEditCommands edit_{context_};
  TRearrangeCommands rearrange_{context_};
  TArchiveCommands archive_{context_};
  TFileHelpCommands fileHelp_{context_};
  TSettingsCommands settings_{context_};
  TFindCommands find_{context_};
};

}  // namespace kestrix
