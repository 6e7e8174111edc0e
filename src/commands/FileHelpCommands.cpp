// The small commands of the File and Help menus.
#include "window/Form1.h"

namespace kestrix {

void TForm1::Exit1Click() { close(); }
void TForm1::Kestrixhelp1Click() { Platform.Help.ShowHelp(HelpContextMain); }
void TForm1::Kestrixmanagerhelp1Click() { Platform.Help.ShowHelp(HelpContextManager); }
void TForm1::OrvendelHomePage1Click() {}
void TForm1::KestrixHomePage1Click() {}
void TForm1::About1Click() {}

}  // namespace kestrix
