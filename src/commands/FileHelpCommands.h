#pragma once
// The small commands of the File and Help menus: leaving, the help pages, the home pages and
// the About box.
#include "options/ManagerStore.h"
#include "platform/Help.h"
#include "platform/Shell.h"
#include "window/CommandViews.h"

namespace kestrix {

class TFileHelpCommands {
 public:
  struct TContext {
    const TManagerStore& Store;
    IHelp& Help;
    IShell& Shell;
    IWindowFrame& Frame;
  };
  explicit TFileHelpCommands(const TContext& context) : context_(context) {}

  void Exit1Click();
  void Kestrixmanagerhelp1Click();  // "Kestrix &help"
  void Kestrixmanagerhelp2Click();  // "Kestrix &manager help"
  void Link1Click();                // "&Orvendel Home Page"
  void Link2Click();                // "&Kestrix Home Page"
  void About1Click();

 private:
  TContext context_;
};

}  // namespace kestrix
