// The launcher on the offscreen platform, without global shortcuts or with pretend ones: the
// manager's notices over the session bus, banks read again when their files changed, the
// refusals of copying, commands, and the manager that "Open manager" starts.
#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "launcher/GnomeShortcuts.h"
#include "launcher/Launcher.h"
#include "platform/linux/DesktopServices.h"
#include "launcher/LauncherHome.h"
#include "launcher/LauncherService.h"
#include "launcher/ManagerNotice.h"
#include "launcher/MenuWindow.h"
#include "launcher/SingleInstance.h"
#include "support/HeldClipLock.h"
#include "support/ScriptedPlatform.h"
#include "support/StandInLauncher.h"
#include "support/TempDir.h"
#include "platform/LauncherNotices.h"
#include "platform/linux/DBusLauncherNotices.h"
#include "platform/ClipTransfer.h"
#include "store/ClipWriteLock.h"

namespace kestrix {
namespace {

class TRecordingNotifier : public INotifier {
 public:
  void Notify(const std::string& body) override { Shown.push_back(body); }
  std::vector<std::string> Shown;
};

using test::PostNotice;
using test::StoredText;

// Answers the launcher's menus as the user would, while it lives: takes the first item that may
// be taken, or closes the menu; keeps what each menu listed.
class TMenuAnswer {
 public:
  explicit TMenuAnswer(bool take) {
    QObject::connect(&timer_, &QTimer::timeout, [this, take] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      std::vector<std::string> items;
      QAction* first = nullptr;
      for (QAction* action : menu->actions()) {
        if (!action->isVisible()) continue;
        items.push_back(action->text().toStdString());
        if (!first && action->isEnabled() && !action->isSeparator()) first = action;
      }
      Shown.push_back(items);
      if (take && first) {
        menu->setActiveAction(first);
        QTest::keyClick(menu, Qt::Key_Return);
      } else {
        menu->close();
      }
    });
    timer_.start(20);
  }
  std::vector<std::vector<std::string>> Shown;

 private:
  QTimer timer_;
};

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home.WriteWorkBank({"", "", "Mail"}, {7}, {{2, "two words"}});
    home.WriteOptions({"work"});
  }
  test::TLauncherHome home;
  TRecordingNotifier notifier;
};

TEST_F(LauncherTest, CopiesGoOnWhileTheManagerRunsAndItsEndNoticeReadsEverythingAgain) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  TLauncher launcher(home.Dir.Path(), notifier, *clipboard, nullptr);
  launcher.Start();
  ASSERT_NE(launcher.CurrentBank(), nullptr);
  ASSERT_FALSE(notifier.Shown.empty());  // no global shortcuts here: said once
  EXPECT_NE(notifier.Shown[0].find("kestrix --paste N"), std::string::npos);
  EXPECT_EQ(PasteMenuRows(*launcher.CurrentBank(), launcher.Options())[0].Text,
            "&2  Mail  two words");

  // The manager shows the new file through its folder watch; the launcher stores as before.
  ASSERT_TRUE(PostNotice(lmStarted));
  QGuiApplication::clipboard()->setText("new text");
  const TMenuAnswer confirm(true);  // no keys to send: the user confirms the copy
  launcher.CopyNumber(5);
  EXPECT_EQ(StoredText(home.Clip("work", 5)), "new text");

  // The manager renames a clipboard and changes a setting, then closes.
  home.WriteWorkBank({"", "", "Letters"}, {7}, {});
  home.Options.DescriptionLength = 3;
  home.WriteOptions({"work"});
  ASSERT_TRUE(PostNotice(lmClosed));
  ASSERT_TRUE(QTest::qWaitFor([&] { return launcher.Options().DescriptionLength == 3; }, 5000));
  EXPECT_EQ(PasteMenuRows(*launcher.CurrentBank(), launcher.Options())[0].Text, "&2  Letters  two");
}

TEST_F(LauncherTest, AClipboardBeingWrittenElsewhereIsRefusedAndLeftAsItWas) {
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  TLauncher launcher(home.Dir.Path(), notifier, *clipboard, nullptr);
  launcher.Start();
  QGuiApplication::clipboard()->setText("not now");
  const TMenuAnswer confirm(true);
  {
    const test::THeldClipLock manager(home.Clip("work", 2));
    ASSERT_TRUE(manager.Held);
    launcher.CopyNumber(2);
    EXPECT_EQ(notifier.Shown.back(), "Clipboard 2 is being changed in the manager.");
    EXPECT_EQ(StoredText(home.Clip("work", 2)), "two words");
  }
  launcher.CopyNumber(2);
  EXPECT_EQ(StoredText(home.Clip("work", 2)), "not now");
}

// Keys that reach a pretend focused program: its Ctrl+C puts its selection on the clipboard when
// it has one; the watch sees whether it did.
class TPretendProgramKeys : public IGlobalKeys, public IKeySender, public ISelectionWatch {
 public:
  std::string Selection;
  std::vector<int> HeldByOthers;
  int Commands = 0, Pastes = 0;

  bool Available() const override { return true; }
  std::vector<int> Grab(const std::vector<TShortcutRequest>&) override { return HeldByOthers; }
  void SetOnActivated(std::function<void(int)>) override {}
  void WaitForRelease(int) override {}
  void StartedByCommand() override { ++Commands; }
  void SendCtrlKey(std::uint32_t keySym) override {
    if (keySym == 'v') ++Pastes;
    if (keySym != 'c' || Selection.empty()) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(Selection));
    taken_ = true;
  }
  void SetBusy(bool) override {}
  void Mark() override { taken_ = false; }
  bool WaitForNewOwner(int) override { return taken_; }

 private:
  bool taken_ = false;
};

TEST_F(LauncherTest, OnlyWhatTheFocusedProgramCopiedIsStored) {
  TPretendProgramKeys program;
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  TLauncher launcher(home.Dir.Path(), notifier, *clipboard, &program, &program, &program);
  launcher.Start();
  QGuiApplication::clipboard()->setText("copied long ago");

  // Nothing selected: no copy, no menu, no slot taken.
  int menus = 0;
  QTimer closeMenus;
  QObject::connect(&closeMenus, &QTimer::timeout, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      ++menus;
      popup->close();
    }
  });
  closeMenus.start(20);
  for (TLauncherAction action :
       {TLauncherAction::CopyNumber, TLauncherAction::CopyEmpty, TLauncherAction::Copy}) {
    notifier.Shown.clear();
    launcher.Run({action, 5});
    ASSERT_EQ(notifier.Shown.size(), 1u) << static_cast<int>(action);
    EXPECT_EQ(notifier.Shown[0], "Nothing was copied: the program had nothing selected.");
  }
  EXPECT_EQ(menus, 0);
  for (int number : {0, 1, 5}) EXPECT_FALSE(std::filesystem::exists(home.Clip("work", number)));

  program.Selection = "chosen words";
  launcher.Run({TLauncherAction::CopyNumber, 5});
  EXPECT_EQ(StoredText(home.Clip("work", 5)), "chosen words");
  EXPECT_EQ(notifier.Shown.back(), "Copied into clipboard 5 of work");
}

// Without a way to send keys the user presses them: a paste leaves the clipboard ready and says
// so; a copy stores what the clipboard holds only once the user confirms it, and the copy menu's
// own choice is that confirmation.
TEST_F(LauncherTest, WithoutKeysToSendTheUserPastesAndConfirmsCopies) {
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  TLauncher launcher(home.Dir.Path(), notifier, *clipboard, nullptr);
  launcher.Start();
  launcher.Run({TLauncherAction::PasteNumber, 2});
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "two words");
  EXPECT_EQ(notifier.Shown.back(), "Clipboard 2 is on the clipboard: press Ctrl+V to paste it.");

  QGuiApplication::clipboard()->setText("copied by hand");
  const std::size_t notices = notifier.Shown.size();
  {
    TMenuAnswer decline(false);
    launcher.Run({TLauncherAction::CopyNumber, 5});
    launcher.Run({TLauncherAction::CopyEmpty, 0});
    using TItems = std::vector<std::string>;
    ASSERT_EQ(decline.Shown.size(), 2u);
    EXPECT_EQ(decline.Shown[0], TItems{"&Store what is on the clipboard in clipboard 5"});
    EXPECT_EQ(decline.Shown[1], TItems{"&Store what is on the clipboard in clipboard 0"});
  }
  EXPECT_EQ(notifier.Shown.size(), notices) << "declined: nothing to say";
  for (int number : {0, 5}) EXPECT_FALSE(std::filesystem::exists(home.Clip("work", number)));

  {
    TMenuAnswer confirm(true);
    launcher.Run({TLauncherAction::CopyNumber, 5});
    EXPECT_EQ(confirm.Shown.size(), 1u);
  }
  EXPECT_EQ(StoredText(home.Clip("work", 5)), "copied by hand");
  EXPECT_EQ(notifier.Shown.back(), "Copied into clipboard 5 of work");
  {
    TMenuAnswer confirm(true);
    launcher.Run({TLauncherAction::Copy, 0});
    EXPECT_EQ(confirm.Shown.size(), 1u) << "no second question after the copy menu";
  }
  EXPECT_EQ(StoredText(home.Clip("work", 0)), "copied by hand");
}

// Where no pop-up may be put at the pointer, the menus open as a window centred on the screen,
// worked from the keyboard as the pop-ups are: a digit takes its clipboard, typed letters narrow
// the list, the arrows move and Enter takes, Escape closes.
TEST_F(LauncherTest, MenusInAWindowAreCentredAndWorkedFromTheKeyboard) {
  home.WriteWorkBank({"", "Letters", "Mail"}, {}, {{1, "dear sir"}, {2, "two words"}});
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  TLauncher launcher(home.Dir.Path(), notifier, *clipboard, nullptr);
  launcher.SetMenusInWindow(true);
  launcher.Start();
  struct TTyping {
    const char* Keys;  // typed into the window; "\n" Enter, "v" Down arrow, "x" Escape
    std::string Pasted;
  };
  const TTyping typings[] = {
      {"2", "two words"},
      {"\n", "dear sir"},       // the first row is marked
      {"v\n", "two words"},     // Down
      {"mail\n", "two words"},  // narrowed to "Mail"
      {"x", ""},                // Escape: nothing
  };
  for (const TTyping& typing : typings) {
    SCOPED_TRACE(typing.Keys);
    QGuiApplication::clipboard()->setText("before");
    bool centred = false;
    std::vector<std::string> rows;
    QTimer::singleShot(50, [&] {
      QWidget* window = nullptr;
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == MenuWindowName && widget->isVisible()) window = widget;
      if (!window) return;
      const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
      centred = (window->frameGeometry().center() - screen.center()).manhattanLength() <= 2;
      if (auto* list = window->findChild<QListWidget*>())
        for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
      for (const char* key = typing.Keys; *key; ++key) {
        if (*key == '\n') {
          QTest::keyClick(window, Qt::Key_Return);
        } else if (*key == 'v') {
          QTest::keyClick(window, Qt::Key_Down);
        } else if (*key == 'x') {
          QTest::keyClick(window, Qt::Key_Escape);
        } else {
          QTest::keyClicks(window, QString(QChar(*key)));
        }
      }
    });
    launcher.Run({TLauncherAction::Paste, -1});
    EXPECT_TRUE(centred);
    EXPECT_EQ(rows, (std::vector<std::string>{"1  Letters  dear sir", "2  Mail  two words"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              typing.Pasted.empty() ? "before" : typing.Pasted);
  }
}

TEST_F(LauncherTest, CommandsActAsTheirShortcutsAndStatusNamesWhatOthersHold) {
  TPretendProgramKeys program;
  program.HeldByOthers = {1, 7};  // Ctrl+Alt+W and Ctrl+Alt+2
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  TLauncher launcher(home.Dir.Path(), notifier, *clipboard, &program, &program, &program);
  launcher.Start();
  ASSERT_EQ(notifier.Shown.size(), 1u);
  EXPECT_EQ(notifier.Shown[0],
            "The shortcuts Ctrl+Alt+W, Ctrl+Alt+2 are already used by other programs.");
  launcher.Reload();
  EXPECT_EQ(notifier.Shown.size(), 1u) << "said once";

  const std::string status = launcher.Status();
  EXPECT_NE(status.find("Ctrl+Alt+Q\tPaste menu\theld\n"), std::string::npos) << status;
  EXPECT_NE(status.find("Ctrl+Alt+W\tCopy menu\tused by another program\n"), std::string::npos);
  EXPECT_NE(status.find("Ctrl+Alt+Shift+5\tCopy into clipboard 5\theld\n"), std::string::npos);

  EXPECT_TRUE(launcher.RunCommand(TLauncherAction::PasteNumber, 2));
  EXPECT_EQ(program.Commands, 1) << "the desktop's own shortcut keys are waited for";
  EXPECT_EQ(program.Pastes, 1);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "two words");
}

TEST_F(LauncherTest, WithoutAnOptionsFileTheDefaultsAndNoBanks) {
  test::TTempDir empty;
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  TLauncher launcher(empty.Path(), notifier, *clipboard, nullptr);
  launcher.Start();
  EXPECT_EQ(launcher.CurrentBank(), nullptr);
  EXPECT_EQ(launcher.Options().PasteHotKey.Key, 'Q');
  EXPECT_EQ(launcher.Options().PasteHotKey.Modifiers, hmCtrl | hmAlt);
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
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  TLauncher launcher(home.Dir.Path(), notifier, *clipboard, nullptr);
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
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  TLauncher launcher(home.Dir.Path(), notifier, *clipboard, nullptr);
  launcher.Start();
  const TMenuAnswer confirm(true);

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

// The desktop as doubles only: a scripted clipboard, and a pretend focused program whose Ctrl+C
// offers its selection in two formats and whose Ctrl+V records what the clipboard held then.
class TPretendDesktop : public IGlobalKeys, public IKeySender, public ISelectionWatch {
 public:
  test::TScriptedClipboard Clipboard;
  std::string Selection;
  std::vector<std::string> Pasted;  // the text on the clipboard at each Ctrl+V
  std::vector<char> Sent;

  bool Available() const override { return true; }
  int Grabs = 0;
  std::vector<int> Grab(const std::vector<TShortcutRequest>&) override {
    ++Grabs;
    return {};
  }
  void SetOnActivated(std::function<void(int)>) override {}
  void WaitForRelease(int) override {}
  void StartedByCommand() override {}
  void SetBusy(bool) override {}
  void SendCtrlKey(std::uint32_t keySym) override {
    Sent.push_back(static_cast<char>(keySym));
    if (keySym == 'v') {
      const std::string text = Clipboard.Bytes(CF_TEXT);
      Pasted.push_back(text.substr(0, text.find('\0')));
    }
    if (keySym != 'c' || Selection.empty()) return;
    Clipboard.Contents.clear();
    Clipboard.Offer(CF_TEXT, Selection + '\0');
    Clipboard.OfferRegistered("text/x-pretend", "<" + Selection + ">");
    taken_ = true;
  }
  void Mark() override { taken_ = false; }
  bool WaitForNewOwner(int) override { return taken_; }

 private:
  bool taken_ = false;
};

// Paste, copy, their refusals and the menus, with no desktop at all: what reaches the clipboard,
// which keys are sent, and what is stored, format by format.
TEST_F(LauncherTest, PastesCopiesRefusalsAndMenusOnDoublesAlone) {
  QGuiApplication::clipboard()->clear();  // the toolkit's own clipboard plays no part
  home.Options.NotifyOnCopy = 1;
  std::strcpy(home.Options.CardNames[0], "Name");
  std::strcpy(home.Options.CardContents[0], "Ada Lovelace");
  home.WriteOptions({"work"});
  TPretendDesktop desktop;
  TLauncher launcher(home.Dir.Path(), notifier, desktop.Clipboard, &desktop, &desktop, &desktop);
  launcher.Start();

  launcher.Run({TLauncherAction::PasteNumber, 2});
  EXPECT_EQ(desktop.Pasted, std::vector<std::string>{"two words"});

  desktop.Selection = "chosen";
  launcher.Run({TLauncherAction::CopyNumber, 5});
  std::vector<TStoredFormat> stored;
  ASSERT_EQ(ReadStoredFormats(home.Clip("work", 5), stored), TPutResult::Put);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(StoredText(home.Clip("work", 5)), "chosen");
  EXPECT_EQ(stored[1].Name, "text/x-pretend");
  EXPECT_EQ(notifier.Shown.back(), "Copied into clipboard 5 of work");

  struct TRefusal {
    const char* Why;
    int Number;
    std::string Notice;
  };
  const test::THeldClipLock manager(home.Clip("work", 3));
  const TRefusal refusals[] = {
      {"locked", 7, "Clipboard 7 of work is locked."},
      {"written by the manager", 3, "Clipboard 3 is being changed in the manager."},
  };
  for (const TRefusal& r : refusals) {
    SCOPED_TRACE(r.Why);
    desktop.Selection = "refused";
    desktop.Sent.clear();
    launcher.Run({TLauncherAction::CopyNumber, r.Number});
    EXPECT_EQ(notifier.Shown.back(), r.Notice);
    EXPECT_FALSE(std::filesystem::exists(home.Clip("work", r.Number)));
    // Refused before the focused program was asked: the clipboard keeps the last copy.
    EXPECT_TRUE(desktop.Sent.empty());
    EXPECT_EQ(desktop.Clipboard.Bytes(CF_TEXT), std::string("chosen") + '\0');
  }

  // The menus: the paste menu's first row, then the card's first field.
  desktop.Pasted.clear();
  {
    const TMenuAnswer take(true);
    launcher.Run({TLauncherAction::Paste, -1});
    launcher.Run({TLauncherAction::Card, -1});
    ASSERT_EQ(take.Shown.size(), 2u);
    EXPECT_EQ(take.Shown[0].front(), "&2  Mail  two words");
  }
  EXPECT_EQ(desktop.Pasted, (std::vector<std::string>{"two words", "Ada Lovelace"}));
}

// Another program saves a new bank list while the launcher runs: the launcher follows the file
// as soon as it changes, and before any action in any case, and does not ask for its keys again.
TEST_F(LauncherTest, FollowsTheBankListAnotherProgramSaves) {
  home.WriteOptions({"work"});
  TPretendDesktop desktop;
  TLauncher launcher(home.Dir.Path(), notifier, desktop.Clipboard, &desktop, &desktop, &desktop);
  launcher.Start();
  const int grabs = desktop.Grabs;
  EXPECT_NE(launcher.Status().find("Current bank\twork\nBanks\t1\n"), std::string::npos);

  test::WriteBank(home.Local(), test::MakeHeader("mail", {"", "", "Note"}));
  test::WriteTextClip(home.Clip("mail", 2), "from mail");
  home.Options.CurrentBank = 1;
  home.WriteOptions({"work", "mail"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return launcher.Banks().BankCount() == 2; }, 5000))
      << "the file watch";
  EXPECT_NE(launcher.Status().find("Current bank\tmail\nBanks\t2\n"), std::string::npos)
      << launcher.Status();
  launcher.Run({TLauncherAction::PasteNumber, 2});
  EXPECT_EQ(desktop.Pasted, std::vector<std::string>{"from mail"});

  // Saved again with no turn of the event loop between: the action reads it first.
  home.Options.CurrentBank = 0;
  home.WriteOptions({"work", "mail"});
  launcher.Run({TLauncherAction::PasteNumber, 2});
  EXPECT_EQ(desktop.Pasted.back(), "two words");
  EXPECT_EQ(desktop.Grabs, grabs) << "the same keys are not asked for again";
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

// `kestrix --paste 2` and the other commands reach the running launcher over the session bus; the
// launcher's one-instance lock tells the command that one runs.
TEST_F(LauncherTest, CommandLineReachesTheRunningLauncherOverTheBus) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  TPretendProgramKeys program;
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  TLauncher launcher(home.Dir.Path(), notifier, *clipboard, &program, &program, &program);
  launcher.Start();
  TLauncherService service(launcher);
  ASSERT_TRUE(service.Register());
  const TScopedEnv runtime("XDG_RUNTIME_DIR", home.Dir / "run");
  std::filesystem::create_directory(home.Dir / "run");
  auto run = [](const QStringList& arguments, QString* output = nullptr) {
    QProcess command;
    command.start(KESTRIX_PATH, arguments);
    if (!command.waitForStarted(5000)) return -1;
    // The launcher answers from this test's event loop.
    if (!QTest::qWaitFor([&] { return command.state() == QProcess::NotRunning; }, 20000)) return -2;
    if (output) *output = QString::fromUtf8(command.readAllStandardOutput());
    return command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -3;
  };

  // No launcher holds the lock here: --status says so and does not start one.
  EXPECT_EQ(run({"--status"}), 1);
  ASSERT_TRUE(TakeSingleInstanceLock(LauncherLockPath()));  // as the running launcher does

  EXPECT_EQ(run({"--paste", "2"}), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return program.Pastes == 1; }, 5000));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "two words");
  EXPECT_EQ(program.Commands, 1);

  program.Selection = "from the command";
  EXPECT_EQ(run({"--copy", "4"}), 0);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return StoredText(home.Clip("work", 4)) == "from the command"; }, 5000));

  QString status;
  EXPECT_EQ(run({"--status"}, &status), 0);
  EXPECT_TRUE(status.contains("Ctrl+Alt+Q\tPaste menu\theld\n")) << status.toStdString();

  for (const QStringList& wrong : std::vector<QStringList>{{"--paste", "12"},
                                                           {"--copy"},
                                                           {"--menu", "everything"},
                                                           {"--paste", "1", "--copy", "2"},
                                                           {"--frobnicate"}})
    EXPECT_EQ(run(wrong), 2) << wrong.join(' ').toStdString();
}

// `kestrix --bind-gnome-shortcuts` writes the launcher's commands into GNOME's custom keybindings
// beside the user's own, again without doubling them, and `--unbind-gnome-shortcuts` takes out
// exactly those. gsettings keeps the settings in a file of the test's own (its keyfile backend).
// Another process that only looks at the lock (`kestrix --status`, the manager) holds it for an
// instant: a starting launcher waits that out, and still leaves when a launcher holds it.
TEST(SingleInstanceLock, AStartWaitsOutALookAndLeavesBesideARunningLauncher) {
  test::TTempDir dir;
  const std::string path = dir / "launcher.lock";
  const auto look = [&path] {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
  };
  int looker = look();
  std::thread done([&looker] {
    ::usleep(200 * 1000);
    ::close(looker);
  });
  EXPECT_TRUE(TakeSingleInstanceLock(path, 2000)) << "a look taken for a running launcher";
  done.join();

  // This process holds it now, as a running launcher does: another description of the file is
  // refused, at once without a wait and after one.
  const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
  EXPECT_FALSE(TakeSingleInstanceLock(path));
  EXPECT_FALSE(TakeSingleInstanceLock(path, 50));
}

TEST_F(LauncherTest, GnomeKeybindingsAreWrittenBesideTheUsersOwnAndRemovedAlone) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("GSETTINGS_BACKEND", "keyfile");
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.Dir / "config"));
  env.insert("KESTRIX_HOME", QString::fromStdString(home.Dir.Path()));
  auto run = [&](const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForStarted(5000) || !process.waitForFinished(20000)) return -1;
    if (output) *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  };
  const QString keys = "org.gnome.settings-daemon.plugins.media-keys";
  const QString folder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
  auto binding = [&](const QString& name) {
    return "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:" + folder + name + "/";
  };
  auto get = [&](const QString& schema, const QString& key) {
    QString value;
    run("gsettings", {"get", schema, key}, &value);
    return value.toStdString();
  };
  QString schemas;
  if (run("gsettings", {"list-schemas"}, &schemas) != 0 || !schemas.contains(keys))
    GTEST_SKIP() << "needs gsettings and GNOME's media-keys schema";

  // The user's own binding, which stays.
  ASSERT_EQ(run("gsettings", {"set", binding("custom0"), "name", "'Terminal'"}), 0);
  ASSERT_EQ(run("gsettings", {"set", keys, "custom-keybindings", "['" + folder + "custom0/']"}), 0);

  for (int time = 0; time < 2; ++time) {
    ASSERT_EQ(run(KESTRIX_PATH, {"--bind-gnome-shortcuts"}), 0);
    bool parsed = false;
    const std::vector<std::string> list =
        ParseGSettingsStrings(get(keys, "custom-keybindings"), parsed);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(list.size(), 27u) << "the user's and the 26 shortcuts' (history kept), once";
    EXPECT_EQ(list[0], (folder + "custom0/").toStdString());
  }
  struct TExpected {
    const char* Name;
    const char* Title;
    const char* Arguments;
    const char* Keys;
  };
  const TExpected expected[] = {
      {"kestrix-paste-menu", "Kestrix: Paste menu", "--menu paste", "<Control><Alt>q"},
      {"kestrix-banks", "Kestrix: Banks menu", "--menu banks", "<Control><Alt>b"},
      {"kestrix-history-menu", "Kestrix: History menu", "--menu history", "<Control><Alt>h"},
      {"kestrix-paste-3", "Kestrix: Paste clipboard 3", "--paste 3", "<Control><Alt>3"},
      {"kestrix-copy-5", "Kestrix: Copy into clipboard 5", "--copy 5", "<Control><Alt><Shift>5"},
  };
  for (const TExpected& e : expected) {
    EXPECT_EQ(get(binding(e.Name), "name"), "'" + std::string(e.Title) + "'") << e.Name;
    EXPECT_EQ(get(binding(e.Name), "command"),
              "'" + std::string(KESTRIX_PATH) + " " + e.Arguments + "'")
        << e.Name;
    EXPECT_EQ(get(binding(e.Name), "binding"), "'" + std::string(e.Keys) + "'") << e.Name;
  }

  ASSERT_EQ(run(KESTRIX_PATH, {"--unbind-gnome-shortcuts"}), 0);
  EXPECT_EQ(get(keys, "custom-keybindings"), "['" + (folder + "custom0/").toStdString() + "']");
  EXPECT_EQ(get(binding("custom0"), "name"), "'Terminal'");
  EXPECT_EQ(get(binding("kestrix-paste-3"), "command"), "''") << "back to nothing";
}

// "Open manager" starts the real manager beside the launcher; copies go on while it runs, and
// what the launcher stored is still there after the manager closed.
TEST_F(LauncherTest, OpenManagerStartsTheManagerAndCopiesGoOn) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  // The manager started takes the launcher's environment: this test's data folder, by which its
  // process is told from others', and a configuration folder of its own for the autostart entry
  // it writes at the end.
  const TScopedEnv data("KESTRIX_HOME", home.Dir.Path());
  const TScopedEnv config("XDG_CONFIG_HOME", home.Dir / "config");
  // This launcher holds no one-instance lock: a stand-in does, or the manager would start a
  // launcher of its own beside it.
  const TScopedEnv runtime("XDG_RUNTIME_DIR", test::RuntimeDirWithLauncher());
  const TEndProcessesOn cleanUp{home.Dir.Path()};
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  TLauncher launcher(home.Dir.Path(), notifier, *clipboard, nullptr);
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
  QGuiApplication::clipboard()->setText("while the manager runs");
  {
    const TMenuAnswer confirm(true);
    launcher.CopyNumber(5);
  }
  EXPECT_EQ(StoredText(home.Clip("work", 5)), "while the manager runs");

  ASSERT_EQ(kill(manager, SIGTERM), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesOn(home.Dir.Path()).empty(); }, 20000));
  EXPECT_EQ(StoredText(home.Clip("work", 5)), "while the manager runs");
}

}  // namespace
}  // namespace kestrix

namespace kestrix {
namespace {

// Where the clipboard's changes are heard, by the test's hand; a joining viewer gets one notice
// soon after, as from every watcher.
class THandWatcher : public IClipboardWatcher {
 public:
  TWindowId Join(TWindowId, std::function<void()> onDraw) override {
    onDraw_ = std::move(onDraw);
    QTimer::singleShot(0, [this] { Changed(); });
    return 0;
  }
  void Leave(TWindowId, TWindowId) override { onDraw_ = {}; }
  void Send(TWindowId, std::uint32_t, std::uintptr_t, std::uintptr_t) override {}
  void Changed() {
    if (onDraw_) onDraw_();
  }

 private:
  std::function<void()> onDraw_;
};

// Another program's copies while the tray's Pause is checked are not kept; a paste from the
// history menu (`kestrix --menu history`) is not kept again; a copy over the limit is left out
// with one notice.
TEST_F(LauncherTest, HistoryPausesFromTheTrayAndKeepsNeitherItsOwnPastesNorLargeCopies) {
  THistorySettings settings;
  settings.LimitMb = 1;
  ASSERT_TRUE(SaveHistorySettings(home.Dir.Path() + "/", settings));
  const std::unique_ptr<IClipboard> clipboard = TDesktopServices::OfProcess().MakeClipboard();
  THandWatcher watcher;
  TLauncher launcher(home.Dir.Path() + "/", notifier, *clipboard, nullptr);
  launcher.SetClipboardChanges(&watcher);
  launcher.Start();
  QTest::qWait(50);  // the notice of joining: what the clipboard held before is no new copy
  auto copy = [&](const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    watcher.Changed();
  };
  auto history = [&](int number) { return StoredText(home.Clip("History", number)); };
  copy("first");
  EXPECT_EQ(history(0), "first");
  ASSERT_EQ(launcher.Banks().BankCount(), 2);
  EXPECT_EQ(launcher.Banks().BankAt(1)->Name(), "History");

  QAction* pause = launcher.TrayMenu()->findChild<QAction*>("Pause");
  ASSERT_NE(pause, nullptr);
  pause->trigger();
  EXPECT_TRUE(LoadHistorySettings(home.Dir.Path() + "/").Paused) << "kept over a restart";
  copy("while paused");
  EXPECT_EQ(history(0), "first");
  pause->trigger();
  copy("second");
  EXPECT_EQ(history(0), "second");
  EXPECT_EQ(history(1), "first");

  const TMenuAnswer take(true);
  EXPECT_TRUE(launcher.RunCommand(TLauncherAction::History, -1));
  ASSERT_FALSE(take.Shown.empty());
  EXPECT_EQ(take.Shown[0].size(), 2u);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "second");
  watcher.Changed();  // the paste's own offer
  EXPECT_EQ(history(1), "first");
  EXPECT_EQ(history(2), "(none)");

  const std::size_t notices = notifier.Shown.size();
  copy(QString(2 << 20, 'x'));
  copy(QString(3 << 20, 'y'));
  EXPECT_EQ(history(0), "second");
  ASSERT_EQ(notifier.Shown.size(), notices + 1) << "said once";
  EXPECT_EQ(notifier.Shown.back(), "A copy larger than 1 MB was not kept in the bank History.");
}

}  // namespace
}  // namespace kestrix
