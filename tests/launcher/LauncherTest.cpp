// The launcher without global shortcuts (offscreen): the manager's notices over the session
// bus, banks read again when their files changed, the refusals of copying, and the manager that
// "Open manager" starts.
#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "launcher/Launcher.h"
#include "launcher/LauncherHome.h"
#include "platform/LauncherNotices.h"
#include "platform/linux/DBusLauncherNotices.h"
#include "platform/ClipTransfer.h"

namespace kestrix {
namespace {

class TRecordingNotifier : public TDesktopNotifier {
 public:
  void Notify(const std::string& body) override { Shown.push_back(body); }
  std::vector<std::string> Shown;
};

// The manager's notice, posted by another program.
bool PostNotice(TLauncherNotice notice) {
  return QProcess::execute(
             "dbus-send",
             {"--session", "--type=signal", LauncherSignalPath,
              QString(LauncherSignalInterface) + "." + LauncherSignalMember,
              "string:" + QString(LauncherMessageName), "uint64:" + QString::number(notice),
              "int64:" + QString::number(ManagerTag)}) == 0;
}

std::string StoredText(const std::string& clipFile) {
  std::vector<TStoredFormat> formats;
  if (ReadStoredFormats(clipFile, formats) != TPutResult::Put) return "(none)";
  for (const TStoredFormat& f : formats)
    if (f.Id == CF_TEXT) return std::string(reinterpret_cast<const char*>(f.Data.Data()));
  return "(no text)";
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home.WriteWorkBank({"", "", "Mail"}, {7}, {{2, "two words"}});
    home.WriteOptions({"work"});
  }
  test::TLauncherHome home;
  TRecordingNotifier notifier;
};

TEST_F(LauncherTest, EndNoticeReadsOptionsAndBanksAgainAndStartNoticeStopsWriting) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  TLauncher launcher(home.Dir.Path(), notifier, nullptr);
  launcher.SetManagerRunningCheck([] { return true; });
  launcher.Start();
  ASSERT_NE(launcher.CurrentBank(), nullptr);
  ASSERT_FALSE(notifier.Shown.empty());  // no global shortcuts here: said once
  EXPECT_NE(notifier.Shown[0].find("kbank put"), std::string::npos);
  EXPECT_EQ(PasteMenuRows(*launcher.CurrentBank(), launcher.Options())[0].Text,
            "&2  Mail  two words");

  ASSERT_TRUE(PostNotice(lmStarted));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher.Writing(); }, 5000));
  // While the manager runs, nothing is stored.
  QGuiApplication::clipboard()->setText("new text");
  launcher.CopyNumber(5);
  EXPECT_FALSE(std::filesystem::exists(home.Clip("work", 5)));
  EXPECT_NE(notifier.Shown.back().find("manager is open"), std::string::npos);

  // The manager renames a clipboard and changes a setting, then closes.
  home.WriteWorkBank({"", "", "Letters"}, {7}, {});
  home.Options.DescriptionLength = 3;
  home.WriteOptions({"work"});
  ASSERT_TRUE(PostNotice(lmClosed));
  ASSERT_TRUE(QTest::qWaitFor([&] { return launcher.Writing(); }, 5000));
  EXPECT_EQ(launcher.Options().DescriptionLength, 3);
  EXPECT_EQ(PasteMenuRows(*launcher.CurrentBank(), launcher.Options())[0].Text, "&2  Letters  two");
}

TEST_F(LauncherTest, ManagerGoneWithoutItsEndNoticeDoesNotStopCopiesForEver) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  bool managerRuns = true;
  TLauncher launcher(home.Dir.Path(), notifier, nullptr);
  launcher.SetManagerRunningCheck([&] { return managerRuns; });
  launcher.Start();
  ASSERT_TRUE(PostNotice(lmStarted));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher.Writing(); }, 5000));

  // The manager was killed after it renamed a clipboard.
  home.WriteWorkBank({"", "", "Letters"}, {7}, {});
  managerRuns = false;
  QGuiApplication::clipboard()->setText("after the crash");
  launcher.CopyNumber(5);
  EXPECT_TRUE(launcher.Writing());
  EXPECT_EQ(StoredText(home.Clip("work", 5)), "after the crash");
  EXPECT_EQ(PasteMenuRows(*launcher.CurrentBank(), launcher.Options())[0].Text,
            "&2  Letters  two words");
}

TEST_F(LauncherTest, ManagerStartedWhileTheCopyMenuIsOpenGetsTheFilesToItself) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  TLauncher launcher(home.Dir.Path(), notifier, nullptr);
  launcher.SetManagerRunningCheck([] { return true; });
  launcher.Start();
  QGuiApplication::clipboard()->setText("chosen too late");

  // The manager starts while the menu is open; then the user chooses clipboard 4.
  bool chosen = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(PostNotice(lmStarted));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher.Writing(); }, 5000));
    QAction* four = menu->actions().value(4);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->text(), "&4  (empty)");
    chosen = true;
    menu->setActiveAction(four);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  launcher.CopyMenu();
  EXPECT_TRUE(chosen);
  EXPECT_FALSE(std::filesystem::exists(home.Clip("work", 4)));
  ASSERT_FALSE(notifier.Shown.empty());
  EXPECT_NE(notifier.Shown.back().find("manager is open"), std::string::npos);
}

TEST_F(LauncherTest, WithoutAnOptionsFileTheDefaultsAndNoBanks) {
  test::TTempDir empty;
  TLauncher launcher(empty.Path(), notifier, nullptr);
  launcher.Start();
  EXPECT_EQ(launcher.CurrentBank(), nullptr);
  EXPECT_EQ(launcher.Options().PasteHotKey.Key, 'Q');
  EXPECT_EQ(launcher.Options().PasteHotKey.Modifiers, hmCtrl);
  EXPECT_EQ(launcher.Options().DigitShortcuts, 1);
  EXPECT_FALSE(std::filesystem::exists(empty / "options.dat")) << "the launcher writes no options";

  QMenu* menu = launcher.TrayMenu();
  emit menu->aboutToShow();
  ASSERT_EQ(menu->actions().size(), 3);  // no banks: the separator, "Open manager", "Quit"
  launcher.Run({TLauncherAction::PasteNumber, 1});
  EXPECT_EQ(notifier.Shown.back(), "There are no banks: make one in the manager first.");
}

TEST_F(LauncherTest, TrayMenuListsTheBanksAndChangesTheCurrentOne) {
  test::WriteBank(home.Local(), "R&D");
  home.Options.CurrentBank = 1;
  home.WriteOptions({"work", "R&D"});
  TLauncher launcher(home.Dir.Path(), notifier, nullptr);
  launcher.Start();
  EXPECT_EQ(launcher.CurrentBank()->FileName(), "R&D");

  QMenu* menu = launcher.TrayMenu();
  emit menu->aboutToShow();
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 5);
  EXPECT_EQ(actions[0]->text(), "work");
  EXPECT_EQ(actions[1]->text(), "R&&D");
  EXPECT_FALSE(actions[0]->isChecked());
  EXPECT_TRUE(actions[1]->isChecked());
  EXPECT_TRUE(actions[2]->isSeparator());
  EXPECT_EQ(actions[3]->text(), "Open manager");
  EXPECT_EQ(actions[4]->text(), "Quit");

  actions[0]->trigger();
  EXPECT_EQ(launcher.CurrentBank()->FileName(), "work");
}

TEST_F(LauncherTest, CopiesGoWhereAllowedAndSayWhyNot) {
  home.Options.NotifyOnCopy = 1;
  home.WriteOptions({"work"});
  TLauncher launcher(home.Dir.Path(), notifier, nullptr);
  launcher.Start();

  QGuiApplication::clipboard()->setText("copied once");
  launcher.CopyNumber(4);
  EXPECT_EQ(StoredText(home.Clip("work", 4)), "copied once");
  EXPECT_EQ(notifier.Shown.back(), "Copied into clipboard 4 of work");

  launcher.CopyNumber(7);  // locked
  EXPECT_FALSE(std::filesystem::exists(home.Clip("work", 7)));
  EXPECT_EQ(notifier.Shown.back(), "Clipboard 7 of work is locked.");

  // Another program filled clipboard 0 meanwhile: the bank is read again before use.
  test::WriteTextClip(home.Clip("work", 0), "from elsewhere");
  launcher.CopyEmpty();
  EXPECT_EQ(StoredText(home.Clip("work", 1)), "copied once");
  for (int i = 0; i < 4; ++i) launcher.CopyEmpty();  // 3, 5, 6 and 8
  EXPECT_EQ(StoredText(home.Clip("work", 8)), "copied once");
  launcher.CopyEmpty();  // clipboard 9 is the last free one
  launcher.CopyEmpty();
  EXPECT_EQ(notifier.Shown.back(), "All clipboards are busy.");

  launcher.PasteNumber(0);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "from elsewhere");
}

// An environment variable set for one test, as it was afterwards.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~TScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// The running processes but this one whose KESTRIX_HOME is `home`, each with its executable.
std::vector<std::pair<pid_t, std::string>> ProcessesOn(const std::string& home) {
  std::vector<std::pair<pid_t, std::string>> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::stol(pid) == getpid()) continue;
    std::error_code linkError;  // none for a process that has ended
    const std::string exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
    if (linkError) continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(environ), {}};
    if (text.find("KESTRIX_HOME=" + home + '\0') != std::string::npos)
      found.emplace_back(static_cast<pid_t>(std::stol(pid)), exe);
  }
  return found;
}

// Ends whatever still runs on `home` when the test ends, however it ends.
struct TEndProcessesOn {
  std::string Home;
  ~TEndProcessesOn() {
    for (int signal : {SIGTERM, SIGKILL}) {
      for (const auto& [pid, exe] : ProcessesOn(Home)) kill(pid, signal);
      if (QTest::qWaitFor([&] { return ProcessesOn(Home).empty(); }, 10000)) return;
    }
  }
};

// "Open manager" starts the real manager beside the launcher, which then knows it by its program:
// copies wait while it runs and go ahead once its end notice came.
TEST_F(LauncherTest, OpenManagerStartsTheManagerThatCopiesThenWaitFor) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  // The manager started takes the launcher's environment: this test's data folder, by which its
  // process is told from others', and a configuration folder of its own for the autostart entry
  // it writes at the end.
  const TScopedEnv data("KESTRIX_HOME", home.Dir.Path());
  const TScopedEnv config("XDG_CONFIG_HOME", home.Dir / "config");
  const TEndProcessesOn cleanUp{home.Dir.Path()};
  TLauncher launcher(home.Dir.Path(), notifier, nullptr);  // the launcher's own running check
  launcher.Start();
  QMenu* menu = launcher.TrayMenu();
  emit menu->aboutToShow();
  QAction* open = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == "Open manager") open = action;
  ASSERT_NE(open, nullptr);
  open->trigger();

  ASSERT_TRUE(QTest::qWaitFor([&] { return !ProcessesOn(home.Dir.Path()).empty(); }, 20000))
      << "nothing started";
  const auto [manager, exe] = ProcessesOn(home.Dir.Path()).front();
  ASSERT_EQ(exe, QCoreApplication::applicationDirPath().toStdString() + "/kestrix-manager");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher.Writing(); }, 20000)) << "no start notice";
  QGuiApplication::clipboard()->setText("while the manager runs");
  launcher.CopyNumber(5);
  EXPECT_FALSE(std::filesystem::exists(home.Clip("work", 5)));
  ASSERT_FALSE(notifier.Shown.empty());
  EXPECT_NE(notifier.Shown.back().find("manager is open"), std::string::npos);

  // SIGTERM closes it the normal way: its end notice comes, and copies go ahead.
  ASSERT_EQ(kill(manager, SIGTERM), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return launcher.Writing(); }, 20000)) << "no end notice";
  EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesOn(home.Dir.Path()).empty(); }, 20000));
  launcher.CopyNumber(5);
  EXPECT_EQ(StoredText(home.Clip("work", 5)), "while the manager runs");
}

}  // namespace
}  // namespace kestrix
