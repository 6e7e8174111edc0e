// The small commands of the File and Help menus.
#include "commands/AboutForm.h"
#include "commands/FileHelpCommands.h"

namespace kestrix {

namespace {
// The start of the program's own help pages: the home pages the menu offers are these.
std::string HelpStartPage(const std::string& appDir) {
  std::string url = HelpUrl(appDir, HelpContextMain);
  return url.substr(0, url.find('#'));
}
}  // namespace

void TFileHelpCommands::Exit1Click() { context_.Frame.CloseWindow(); }
void TFileHelpCommands::Kestrixmanagerhelp1Click() { context_.Help.ShowHelp(HelpContextMain); }
void TFileHelpCommands::Kestrixmanagerhelp2Click() { context_.Help.ShowHelp(HelpContextManager); }
void TFileHelpCommands::Link1Click() {
  context_.Shell.OpenUrl(HelpStartPage(context_.Store.AppDir()));
}
void TFileHelpCommands::Link2Click() {
  context_.Shell.OpenUrl(HelpStartPage(context_.Store.AppDir()));
}

void TFileHelpCommands::About1Click() {
  TForm5 about;
  about.exec();
}

}  // namespace kestrix
