#pragma once
// File menu: exporting banks into an archive, and importing the banks of an archive.
#include "commands/CommandContext.h"

namespace kestrix {

class TArchiveCommands {
 public:
  explicit TArchiveCommands(TCommandContext& context) : context_(context) {}

  void Exportbanks1Click();
  void Importbanks1Click();

 private:
  TCommandContext& context_;
};

}  // namespace kestrix
