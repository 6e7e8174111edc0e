// The small commands of the File and Help menus.
#include "commands/AboutForm.h"
#include "window/Form1.h"

namespace kestrix {

namespace {
// The start of the program's own help pages: the home pages the menu offers are these.
std::string HelpStartPage(const std::string& appDir) {
  std::string url = HelpUrl(appDir, HelpContextMain);
  return url.substr(0, url.find('#'));
}
}  // namespace

void TForm1::Exit1Click() { close(); }
void TForm1::Kestrixmanagerhelp1Click() { Platform.Help.ShowHelp(HelpContextMain); }
void TForm1::Kestrixmanagerhelp2Click() { Platform.Help.ShowHelp(HelpContextManager); }
void TForm1::Link1Click() { Platform.Shell.OpenUrl(HelpStartPage(AppDir)); }
void TForm1::Link2Click() { Platform.Shell.OpenUrl(HelpStartPage(AppDir)); }

void TForm1::About1Click() {
  TForm5 about;
  about.exec();
}

}  // namespace kestrix
