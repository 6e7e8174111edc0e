#pragma once
// The frame of every modal dialog of the program: a title and a close button, nothing else.
// Window managers that honour the hints then offer no minimise or maximise: a minimised modal
// dialog leaves the window it blocks frozen, with no way back but the desktop's window list.
#include <Qt>

class QAbstractButton;
class QWidget;

namespace kestrix {

Qt::WindowFlags ModalDialogFlags();

// The width at which the window's title shows whole: its text, and beside it the title bar's
// icon and close button, about a line's height each.
int CaptionWidth(const QWidget& window);

// F1 anywhere in `dialog` presses its Help button: the key every desktop gives to help.
void HelpOnF1(QWidget* dialog, QAbstractButton* helpButton);

}  // namespace kestrix
