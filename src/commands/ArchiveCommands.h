#pragma once
// File menu: exporting banks into an archive, and importing the banks of an archive.
#include "options/ManagerStore.h"
#include "platform/Platform.h"
#include "window/CommandViews.h"

namespace kestrix {

class TArchiveCommands {
 public:
  struct TContext {
    TManagerStore& Store;
    // The export dialog works with the host services itself.
    TPlatform& Platform;
    IDialogs& Dialogs;
    IBankTree& Tree;
    const ISelection& Selection;
  };
  explicit TArchiveCommands(const TContext& context) : context_(context) {}

  void Exportbanks1Click();
  void Importbanks1Click();

 private:
  TContext context_;
};

}  // namespace kestrix
