// The window in a Wayland session without an X display (a headless sway, WaylandMain), its toolkit
// offscreen: Paste and Copy reach the compositor's clipboard through data-control all the same,
// what Copy put stays pasteable after the window has closed, and the Standard Clipboard node
// follows what other programs copy.
#include <QTest>

#include <cstdio>

#include "support/RealClipboardForm.h"
#include "support/ProcessMemory.h"
#include "support/HeadlessCompositor.h"
#include "support/HostileOwners.h"
#include "support/ScopedEnv.h"
#include "support/WaylandPrograms.h"
#include "platform/linux/DesktopServices.h"

namespace kestrix::test {
namespace {

class WindowWaylandClipboard : public RealClipboardFormTest {
 protected:
  void SetUp() override {
    const THeadlessCompositor* sway = SessionSway();
    if (!sway || !sway->Running())
      GTEST_SKIP() << "no headless sway: " << (sway ? sway->Why() : std::string("none"));
  }
  void TearDown() override {
    EndWindow();
    // Another owner ends any background server that is still offering.
    if (!IsSkipped()) {
      EXPECT_TRUE(WlCopy("done"));
    }
  }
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

// The bytes a program reads of the clipboard's `type`, counted as they come.
std::uint64_t BytesOfType(const char* type) {
  const TProgramRun run =
      RunProgram("sh", {"-c", QString("wl-paste --no-newline --type %1 | wc -c").arg(type)});
  return run.Out.trimmed().toULongLong();
}

// A clipboard of 64 MB goes out through data-control from its file a piece at a time: a program
// gets all of it while this process's memory grows far less; after the window has closed, the
// background kbank sends it from the file it was handed.
// Owners that never answer some types (tests/support/HostileOwners.h) against the window's Paste
// through data-control: the text is asked first and stored wherever it answers, and the status
// bar names the types left out, those never asked as not read.
TEST_F(WindowWaylandClipboard, PasteAsksTheTextFirstOfHostileOwners) {
  const TEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", HostileOwnerTimeout);
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0})});
  TForm1& f = StartReal();
  for (const THostileOwner& owner : HostileOwners()) {
    SCOPED_TRACE(owner.Name);
    auto offer = StartOffer(HostileOwnerArguments(owner, home.Path(), false));
    ASSERT_TRUE(offer);
    ClipGrid(f)->SetRow(1);
    const QString before = ClipGrid(f)->Cell(gcDescription, 1);
    TriggerAction(f, "Pastefromstandardclipboard1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.CaptureRunning(); }, 15000));
    std::string named = "Some formats could not be read: ";
    for (std::size_t i = 0; i < owner.LeftOut.size(); ++i)
      named += (i ? ", " : "") + owner.LeftOut[i];
    if (owner.Text.empty()) {
      EXPECT_EQ(ClipGrid(f)->Cell(gcDescription, 1), before);
      EXPECT_EQ(StatusPanel1(f)->text().toStdString(),
                "Cannot read the standard clipboard. " + named);
    } else {
      EXPECT_EQ(ClipGrid(f)->Cell(gcDescription, 1), QString::fromStdString(owner.Text));
      EXPECT_EQ(StatusPanel1(f)->text().toStdString(), named);
    }
  }
}

TEST_F(WindowWaylandClipboard, AHugeClipboardIsSentFromItsFile) {
  constexpr std::uint32_t size = 64u << 20;
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {})});
  WriteSparseClip(Local() + "Work.000", ctData,
                  {0xC001, "application/x-kestrix-huge", Bytes("head")}, size);
  TForm1& f = StartReal();
  ClipGrid(f)->SetRow(1);
  ResetPeakMemory();
  const std::uint64_t before = MemoryLine("VmRSS:");
  TriggerAction(f, "Copytostandardclipboard1");
  EXPECT_EQ(BytesOfType("application/x-kestrix-huge"), size);
  const std::uint64_t growth = MemoryLine("VmHWM:") - before;
  EXPECT_LT(growth, 32u << 20) << "the block was held in memory";
  std::printf("peak memory growth while sending %u MB: %.1f MB\n", size >> 20, growth / 1048576.0);

  f.close();
  form.reset();
  EXPECT_EQ(BytesOfType("application/x-kestrix-huge"), size);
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
