// The window in a Wayland session without data-control whose clipboard is mirrored to X11
// (MirroredSessionMain): Paste reads another program's X11 offer, Copy's offer reaches X11
// programs and outlives the window, and the Standard Clipboard node follows X11 copies, although
// the toolkit itself is on neither.
#include <QTest>

#include "support/RealClipboardForm.h"
#include "support/WaylandPrograms.h"
#include "platform/linux/DesktopServices.h"

namespace kestrix::test {

std::string MirroredSessionMissing();

namespace {

QByteArray XclipOut() { return RunProgram("xclip", {"-selection", "clipboard", "-o"}).Out; }

// Puts `text` on the X11 clipboard and waits until xclip's background copy owns it.
bool XclipOwns(const QByteArray& text) {
  RunProgram("xclip", {"-selection", "clipboard", "-i"}, text);
  return QTest::qWaitFor([&] { return XclipOut() == text; }, 5000);
}

class WindowMirroredClipboard : public RealClipboardFormTest {
 protected:
  void SetUp() override {
    if (std::string missing = MirroredSessionMissing(); !missing.empty()) GTEST_SKIP() << missing;
    if (RunProgram("xclip", {"-version"}).Exit != 0) GTEST_SKIP() << "no xclip";
  }
  void TearDown() override {
    EndWindow();
    // Another owner ends any background server that is still offering.
    if (!IsSkipped()) {
      EXPECT_TRUE(XclipOwns("done"));
    }
  }
};

TEST_F(WindowMirroredClipboard, PasteCopyAndTheStandardClipboardNodeGoThroughX11) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0, 2})});
  ASSERT_TRUE(XclipOwns("copied in an X11 program"));
  TForm1& f = StartReal();

  ClipGrid(f)->SetRow(1);
  TriggerAction(f, "Pastefromstandardclipboard1");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return !f.CaptureRunning() &&
               ClipGrid(f)->Cell(gcDescription, 1) == "copied in an X11 program";
      },
      10000))
      << ClipGrid(f)->Cell(gcDescription, 1).toStdString();

  TreeView1(f)->setCurrentItem(StdClipboardNode(f));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Memo1(f)->toPlainText() == "copied in an X11 program"; }, 5000))
      << Memo1(f)->toPlainText().toStdString();
  // The toolkit hears nothing of this: only our own X11 listener does.
  ASSERT_TRUE(XclipOwns("copied later"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Memo1(f)->toPlainText() == "copied later"; }, 5000))
      << Memo1(f)->toPlainText().toStdString();

  TreeView1(f)->setCurrentItem(BanksRootNode(f)->child(0));
  ClipGrid(f)->SetRow(2);
  ASSERT_EQ(ClipGrid(f)->Cell(gcDescription, 2), "text 2");
  TriggerAction(f, "Copytostandardclipboard1");
  EXPECT_EQ(XclipOut(), "text 2");
  f.close();
  form.reset();
  EXPECT_EQ(XclipOut(), "text 2") << "the offer outlives the window";
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
}

}  // namespace
}  // namespace kestrix::test
