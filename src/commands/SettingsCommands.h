#pragma once
// File > Settings...: the settings dialog on the live options record.
#include "options/ManagerStore.h"
#include "platform/Dialogs.h"
#include "platform/Help.h"
#include "window/CommandViews.h"

namespace kestrix {

class TSettingsCommands {
 public:
  struct TContext {
    TManagerStore& Store;
    IDialogs& Dialogs;
    IHelp& Help;
    IClipView& Clips;
  };
  explicit TSettingsCommands(const TContext& context) : context_(context) {}

  void Settings1Click();

 private:
  TContext context_;
};

}  // namespace kestrix
