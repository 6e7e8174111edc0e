#pragma once
// The main window over the desktop's real clipboard and its change notices, the other services
// scripted: for the tests of a session's clipboard route. A test's TearDown ends the window first
// (EndWindow), since it joined the watcher that goes with the fixture.
#include <QApplication>

#include "support/FormFixture.h"
#include "platform/linux/DesktopServices.h"

namespace kestrix::test {

class RealClipboardFormTest : public FormTest {
 protected:
  ~RealClipboardFormTest() override { EndWindow(); }
  TForm1& StartReal() {
    form.Make(real, home.Path());
    form->show();
    QApplication::processEvents();
    return *form;
  }
  void EndWindow() { form.reset(); }

  const std::unique_ptr<IClipboard> clipboardOwned = TDesktopServices::OfProcess().MakeClipboard();
  IClipboard& clipboard = *clipboardOwned;
  const std::unique_ptr<IClipboardWatcher> watcherOwned =
      TDesktopServices::OfProcess().MakeClipboardWatcher();
  IClipboardWatcher& watcher = *watcherOwned;
  TPlatform real{platform.Dialogs,  clipboard,      watcher,
                 platform.Launcher, platform.Shell, platform.Help};
};

}  // namespace kestrix::test
