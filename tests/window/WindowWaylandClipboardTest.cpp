// The window in a Wayland session without an X display (a headless sway, WaylandMain), its toolkit
// offscreen: Paste and Copy reach the compositor's clipboard through data-control all the same,
// what Copy put stays pasteable after the window has closed, and the Standard Clipboard node
// follows what other programs copy.
#include <QTest>

#include "support/FormFixture.h"
#include "support/HeadlessCompositor.h"
#include "support/WaylandPrograms.h"
#include "platform/linux/QtClipboard.h"

namespace kestrix::test {
namespace {

class WindowWaylandClipboard : public FormTest {
 protected:
  void SetUp() override {
    const THeadlessCompositor* sway = SessionSway();
    if (!sway || !sway->Running())
      GTEST_SKIP() << "no headless sway: " << (sway ? sway->Why() : std::string("none"));
  }
  void TearDown() override {
    form.reset();  // before the watcher it joined goes
    // Another owner ends any background server that is still offering.
    if (!IsSkipped()) {
      EXPECT_TRUE(WlCopy("done"));
    }
  }
  // The window over the real clipboard; the other services stay scripted.
  TForm1& StartReal() {
    form.Make(real, home.Path());
    form->show();
    QApplication::processEvents();
    return *form;
  }
  TQtClipboard clipboard;
  TQtClipboardWatcher watcher;
  TPlatform real{platform.Dialogs,  clipboard,      watcher,
                 platform.Launcher, platform.Shell, platform.Help};
};

TEST_F(WindowWaylandClipboard, PasteAndCopyGoThroughDataControl) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0, 1})});
  ASSERT_TRUE(WlCopy("copied in another program"));
  TForm1& f = StartReal();

  ClipGrid(f)->SetRow(1);
  TriggerAction(f, "Pastefromstandardclipboard1");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return !f.CaptureRunning() &&
               ClipGrid(f)->Cell(gcDescription, 1) == "copied in another program";
      },
      10000))
      << ClipGrid(f)->Cell(gcDescription, 1).toStdString();

  ClipGrid(f)->SetRow(2);
  ASSERT_EQ(ClipGrid(f)->Cell(gcDescription, 2), "text 1");
  TriggerAction(f, "Copytostandardclipboard1");
  // The offer is served from a worker: wl-paste is answered while this thread waits for it.
  EXPECT_EQ(WlPaste("text/plain"), "text 1");
  EXPECT_EQ(WlPaste("text/plain;charset=utf-8"), "text 1");

  f.close();
  form.reset();
  EXPECT_EQ(WlPaste("text/plain"), "text 1") << "a background kbank took the offer over";
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
}

TEST_F(WindowWaylandClipboard, StandardClipboardNodeFollowsCopiesOfOtherPrograms) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0})});
  ASSERT_TRUE(WlCopy("before"));
  TForm1& f = StartReal();
  TreeView1(f)->setCurrentItem(StdClipboardNode(f));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Memo1(f)->toPlainText() == "before"; }, 5000))
      << Memo1(f)->toPlainText().toStdString();
  // The toolkit hears nothing of this: only the data-control listener does.
  ASSERT_TRUE(WlCopy("copied later"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Memo1(f)->toPlainText() == "copied later"; }, 5000))
      << Memo1(f)->toPlainText().toStdString();
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
}

}  // namespace
}  // namespace kestrix::test
