#pragma once
// The bank commands: creating local and shared banks, linking to a shared bank, renaming,
// deleting, clearing and locking banks, and showing a bank's information.
#include "commands/CommandContext.h"

namespace kestrix {

class TBankCommands {
 public:
  explicit TBankCommands(TCommandContext& context) : context_(context) {}

  void TBNewLocalClick();
  void TBNewSharedClick();  // SharedBankCommands.cpp
  void TBNewLinkedClick();  // SharedBankCommands.cpp
  void RenameBank1Click();
  void TBDeleteBankClick();
  void TBClearBankClick();
  void Lockbank1Click();
  void Bankinformation1Click();

 private:
  TCommandContext& context_;
};

}  // namespace kestrix
