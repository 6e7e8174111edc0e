// The launcher's copy from, and its paste over, the real X11 clipboard (run under xvfb-run) when
// its owner never answers some types; the focused program and its keys are doubles. Skipped
// without a display.
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "launcher/Launcher.h"
#include "launcher/LauncherHome.h"
#include "platform/KeySender.h"
#include "platform/Notifier.h"
#include "platform/SelectionWatch.h"
#include "platform/linux/DesktopServices.h"
#include "support/HostileOwners.h"
#include "support/ScopedEnv.h"

namespace kestrix {
namespace {

// The focused program: its Ctrl+C makes a hostile owner (selection_server) take the clipboard, and
// its Ctrl+V keeps the text the clipboard then holds.
class THostileCopy : public IKeySender, public ISelectionWatch {
 public:
  explicit THostileCopy(QStringList owner) : owner_(std::move(owner)) {}
  ~THostileCopy() override {
    server_.kill();
    server_.waitForFinished();
  }
  void WaitForRelease(int) override {}
  void StartedByCommand() override {}
  void SendCtrlKey(std::uint32_t keySym) override {
    if (keySym == 'v') Pasted.push_back(QGuiApplication::clipboard()->text().toStdString());
    if (keySym == 'c') Copy();
  }
  void Mark() override { taken_ = false; }
  bool WaitForNewOwner(int) override { return taken_; }
  // The hostile owner takes the clipboard.
  void Copy() {
    server_.start(SELECTION_SERVER_PATH, owner_);
    taken_ = server_.waitForReadyRead(5000) && server_.readLine().startsWith("ready");
  }
  std::vector<std::string> Pasted;

 private:
  QStringList owner_;
  QProcess server_;
  bool taken_ = false;
};

class TNotices : public INotifier {
 public:
  void Notify(const std::string& body) override { Shown.push_back(body); }
  std::vector<std::string> Shown;
};

// Owners that never answer some types (tests/support/HostileOwners.h): the text is asked first
// and stored wherever it answers, and the notice names the types left out, those never asked as
// not read, also when the copy is not otherwise told.
TEST(LauncherCopyOnX11, StoresTheTextOfHostileOwnersAndNamesTheTypesLeftOut) {
  if (QGuiApplication::platformName() != "xcb")
    GTEST_SKIP() << "needs an X server: run under xvfb-run";
  const test::TEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", test::HostileOwnerTimeout);
  test::TLauncherHome home;
  home.WriteWorkBank({}, {}, {{4, "before"}});
  home.WriteOptions({"work"});
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  for (const test::THostileOwner& owner : test::HostileOwners()) {
    SCOPED_TRACE(owner.Name);
    THostileCopy program(test::HostileOwnerArguments(owner, home.Dir.Path(), true));
    TNotices notices;
    TLauncher launcher(home.Dir.Path(), notices, *clipboard, nullptr, &program, &program);
    launcher.Start();
    notices.Shown.clear();  // what Start said of the shortcuts
    launcher.CopyNumber(4);
    std::string named = "Some formats could not be read: ";
    for (std::size_t i = 0; i < owner.LeftOut.size(); ++i)
      named += (i ? ", " : "") + owner.LeftOut[i];
    if (owner.Text.empty()) {
      EXPECT_EQ(notices.Shown, std::vector<std::string>{
                                   "Nothing was copied: the clipboard cannot be read. " + named});
      EXPECT_EQ(test::StoredText(home.Clip("work", 4)), "before");
    } else {
      EXPECT_EQ(notices.Shown,
                std::vector<std::string>{"Copied into clipboard 4 of work. " + named});
      EXPECT_EQ(test::StoredText(home.Clip("work", 4)), owner.Text);
      test::WriteTextClip(home.Clip("work", 4), "before");
    }
  }
}

// The launcher's paste while such an owner holds the clipboard: what is put never waits for the
// old owner (the deadline here is the default 30 s), and the focused program pastes it.
TEST(LauncherPasteOnX11, PastesAtOnceOverHostileOwners) {
  if (QGuiApplication::platformName() != "xcb")
    GTEST_SKIP() << "needs an X server: run under xvfb-run";
  const test::TEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", "30");
  test::TLauncherHome home;
  home.WriteWorkBank({}, {}, {{2, "stored two"}});
  home.WriteOptions({"work"});
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  for (const test::THostileOwner& owner : test::HostileOwners()) {
    SCOPED_TRACE(owner.Name);
    THostileCopy program(test::HostileOwnerArguments(owner, home.Dir.Path(), true));
    program.Copy();
    // The launcher's loop hears that the last paste's offer has gone.
    ASSERT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->ownsClipboard(); }));
    TNotices notices;
    TLauncher launcher(home.Dir.Path(), notices, *clipboard, nullptr, &program, &program);
    launcher.Start();
    notices.Shown.clear();
    const auto started = std::chrono::steady_clock::now();
    launcher.PasteNumber(2);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(program.Pasted, std::vector<std::string>{"stored two"});
    EXPECT_TRUE(notices.Shown.empty()) << notices.Shown.front();
  }
}

}  // namespace
}  // namespace kestrix
