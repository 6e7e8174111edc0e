#pragma once
// The frame of every modal dialog of the program: a title and a close button, nothing else.
// Window managers that honour the hints then offer no minimise or maximise: a minimised modal
// dialog leaves the window it blocks frozen, with no way back but the desktop's window list.
#include <Qt>

namespace kestrix {

Qt::WindowFlags ModalDialogFlags();

}  // namespace kestrix
