// A window blocked by a minimised modal dialog brings the dialog back when it is activated.
#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

#include "platform/linux/ModalDialogReturn.h"

namespace kestrix {
namespace {

TEST(ModalDialogReturn, ActivatingTheBlockedWindowBringsBackItsMinimisedDialog) {
  TModalDialogReturn dialogReturn;
  QWidget window;
  window.show();
  QDialog dialog(&window);
  dialog.setModal(true);
  dialog.show();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);

  dialog.showMinimized();
  QApplication::processEvents();
  ASSERT_TRUE(dialog.isMinimized());
  window.activateWindow();  // as the desktop's window list does
  QApplication::processEvents();
  EXPECT_FALSE(dialog.isMinimized());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(QApplication::activeWindow(), &dialog);
}

}  // namespace
}  // namespace kestrix
