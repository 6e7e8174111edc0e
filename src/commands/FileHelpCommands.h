#pragma once
// The small commands of the File and Help menus: leaving, the help pages, the home pages and
// the About box.
#include "commands/CommandContext.h"

namespace kestrix {

class TFileHelpCommands {
 public:
  explicit TFileHelpCommands(TCommandContext& context) : context_(context) {}

  void Exit1Click();
  void Kestrixmanagerhelp1Click();  // "Kestrix &help"
  void Kestrixmanagerhelp2Click();  // "Kestrix &manager help"
  void Link1Click();                // "&Orvendel Home Page"
  void Link2Click();                // "&Kestrix Home Page"
  void About1Click();

 private:
  TCommandContext& context_;
};

}  // namespace kestrix
