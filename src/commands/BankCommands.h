#pragma once
// The bank commands: creating local and shared banks, linking to a shared bank, renaming,
// deleting, clearing and locking banks, and showing a bank's information.
#include "options/ManagerStore.h"
#include "platform/Dialogs.h"
#include "platform/Help.h"
#include "platform/Shell.h"
#include "window/CommandViews.h"

namespace kestrix {

class TBankCommands {
 public:
  struct TContext {
    TManagerStore& Store;
    IDialogs& Dialogs;
    IHelp& Help;
    IShell& Shell;
    const ISelection& Selection;
    IBankTree& Tree;
    IClipView& Clips;
    QWidget* DialogParent = nullptr;
  };
  explicit TBankCommands(const TContext& context) : context_(context) {}

  void TBNewLocalClick();
  void TBNewSharedClick();  // SharedBankCommands.cpp
  void TBNewLinkedClick();  // SharedBankCommands.cpp
  void RenameBank1Click();
  void TBDeleteBankClick();
  void TBClearBankClick();
  void Lockbank1Click();
  void Bankinformation1Click();

 private:
  // Loads the bank file at `path` under `entry` into the list, adds its node (captioned with its
  // `FileName`, with the image of its kind) and selects it. Null when the file cannot be loaded.
  TBankItem* ListNewBank(const TBankListEntry& entry, const std::string& path);

  TContext context_;
};

}  // namespace kestrix
