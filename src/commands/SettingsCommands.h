#pragma once
// File > Settings...: the settings dialog on the live options record.
#include "commands/CommandContext.h"

namespace kestrix {

class TSettingsCommands {
 public:
  explicit TSettingsCommands(TCommandContext& context) : context_(context) {}

  void Settings1Click();

 private:
  TCommandContext& context_;
};

}  // namespace kestrix
