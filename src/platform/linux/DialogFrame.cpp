#include "platform/linux/DialogFrame.h"

namespace kestrix {

Qt::WindowFlags ModalDialogFlags() {
  // Without CustomizeWindowHint the platform adds the buttons it thinks a window wants.
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

}  // namespace kestrix
