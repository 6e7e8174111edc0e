// Rearranging the clipboards of the selected bank by size, date or data type.
#include "window/Form1.h"

namespace kestrix {

void TForm1::Bysize1Click() {}
void TForm1::Bydate1Click() {}
void TForm1::Bydatatype1Click() {}

}  // namespace kestrix
