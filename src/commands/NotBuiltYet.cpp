// Commands whose dialogs and file work are not built yet: the menu items and buttons exist and
// are enabled by their rules, and running them does nothing for now.
#include "window/Form1.h"

namespace kestrix {

void TForm1::Createlocalbank1Click() {}
void TForm1::Createnetworkbank1Click() {}
void TForm1::Linktonetworkbank1Click() {}
void TForm1::Renamebank1Click() {}
void TForm1::Deletebank1Click() {}
void TForm1::Clearbank1Click() {}
void TForm1::Lockbank1Click() {}
void TForm1::Bankinformation1Click() {}

}  // namespace kestrix
