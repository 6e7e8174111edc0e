#pragma once
// The main window over the desktop's real clipboard and its change notices, the other services
// scripted: for the tests of a session's clipboard route. A test's TearDown ends the window first
// (EndWindow), since it joined the watcher that goes with the fixture.
#include <QApplication>

#include "support/FormFixture.h"
#include "platform/linux/QtClipboard.h"

namespace kestrix::test {

class RealClipboardFormTest : public FormTest {
 protected:
  TForm1& StartReal() {
    form.Make(real, home.Path());
    form->show();
    QApplication::processEvents();
    return *form;
  }
  void EndWindow() { form.reset(); }

  TQtClipboard clipboard;
  TQtClipboardWatcher watcher;
  TPlatform real{platform.Dialogs,  clipboard,      watcher,
                 platform.Launcher, platform.Shell, platform.Help};
};

}  // namespace kestrix::test
