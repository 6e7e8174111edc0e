// Paste from and copy to the standard clipboard.
#include "window/Form1.h"

namespace kestrix {

void TForm1::Copytostandardclipboard1Click() {}
void TForm1::Pastefromstandardclipboard1Click() {}

}  // namespace kestrix
