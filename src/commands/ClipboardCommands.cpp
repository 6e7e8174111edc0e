// Clear, lock and rename clipboards; copy to and paste from the standard clipboard.
#include "window/Form1.h"

namespace kestrix {

void TForm1::Clearclipboard1Click() {}
void TForm1::Lockclipboard1Click() {}
void TForm1::Renameclipboard1Click() {}
void TForm1::Copytostandardclipboard1Click() {}
void TForm1::Pastefromstandardclipboard1Click() {}

}  // namespace kestrix
