#pragma once
// Puts the main window together: opens the store, makes the window over it and the families of
// commands, each with the narrow context it works through, and gives each command its one action
// in the window's menus.
#include <memory>
#include <string>

#include "commands/ArchiveCommands.h"
#include "commands/BankCommands.h"
#include "commands/CaptureCommands.h"
#include "commands/ClipboardCommands.h"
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
  // Shows a command's modal form; unset: the form's own exec(). Tests answer in its place.
  TRunModal& RunModal() { return runModal_; }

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

  // Made first and gone last: the window and the families work on it.
  TManagerStore store_;
  std::unique_ptr<TForm1> window_;
  TRunModal runModal_;
  TBankCommands bank_;
  TClipboardCommands clipboard_;
  TCaptureCommands capture_;
  TEditCommands edit_;
  TRearrangeCommands rearrange_;
  TArchiveCommands archive_;
  TFileHelpCommands fileHelp_;
  TSettingsCommands settings_;
  TFindCommands find_;
};

}  // namespace kestrix
