#pragma once
// kestrix, the resident launcher: the banks and options read from AppDir, the actions of the
// global shortcuts, the pop-up menus, the tray, and the manager's notices.
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/LauncherMenus.h"
#include "launcher/LauncherShortcuts.h"
#include "options/HistorySettings.h"
#include "options/Options.h"
#include "platform/Clipboard.h"
#include "platform/ClipboardViewer.h"
#include "platform/Dialogs.h"
#include "platform/FocusWatch.h"
#include "platform/GlobalKeys.h"
#include "platform/KeySender.h"
#include "platform/Notifier.h"
#include "platform/SelectionWatch.h"
#include "store/Banks.h"

class QAction;
namespace kestrix {
class TQtTaskRunner;
}
class QSystemTrayIcon;
class QMenu;

namespace kestrix {

// Reports of the bank list and the options file go to the standard error stream: the
// manager shows them to the user already.
class TLauncherDialogs : public IDialogs {
 public:
  TMsgResult MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon,
                        TMsgButtons buttons) override;
  bool InputQuery(const std::string& caption, const std::string& prompt,
                  std::string& value) override;
};

// The tray icon, the program's own, built into the launcher.
inline constexpr char TrayIconPath[] = ":/launcher/kestrix.svg";

class TLauncher : public QObject {
  Q_OBJECT
 public:
  // The desktop's services come from outside (the composition root, or a test's doubles).
  // `keys` may be null: no global shortcuts (a Wayland session, no X server); so may `watch`:
  // no telling whether the focused program took the clipboard (the toolkit's change signal
  // stands in); so may `sender`, which types the paste and copy keys (on X11 the same object as
  // `keys`): without it the user is asked to press them.
  TLauncher(std::string appDir, INotifier& notifier, IClipboard& clipboard, IGlobalKeys* keys,
            ISelectionWatch* watch = nullptr, IKeySender* sender = nullptr);
  ~TLauncher() override;

  // Loads options and banks, grabs the shortcuts, shows the tray icon and listens for the
  // manager's notices.
  void Start();

  // Reads the options and the banks again and grabs the shortcuts anew.
  void Reload();

  const TOptionsRecord& Options() const { return options_; }
  const TBanks& Banks() const { return *banks_; }
  // The current bank, null when there are no banks.
  TBankItem* CurrentBank();
  void SetCurrentBank(int index);

  // A command of the desktop's own shortcut (`kestrix --paste 3`): the action runs as its
  // shortcut would. False when another action is still running.
  bool RunCommand(TLauncherAction action, int number);
  // True while an action runs (a menu is open, a copy waits): others are dropped meanwhile.
  bool Busy() const { return busy_; }
  // The desktop refused the shortcuts asked of it, or the user declined them: said once, naming
  // the commands that work instead.
  void ShortcutsRefused();
  // The desktop answered which shortcuts it bound: one notification names those it did not.
  void ShortcutsBound();
  // The same for the way of typing keys: pastes and copies then ask the user for the keys.
  void KeysRefused();
  // Which shortcuts are held and which another program has, one line each; then the current
  // bank and the number of banks, as the files hold them now.
  std::string Status();

  // Menus open as a window centred on the screen instead of a pop-up at the pointer: a Wayland
  // session lets no program place a pop-up over another program's window.
  void SetMenusInWindow(bool inWindow) { menusInWindow_ = inWindow; }
  // Tells which window has the focus, where the session lets us know: keys are typed only into
  // the window that had it when the action started. Null: not known.
  void SetFocusWatch(IFocusWatch* focus) { focus_ = focus; }
  // Where the clipboard's changes are heard while another program has the focus: the history
  // records each new copy from there. Null where nothing may watch the clipboard in the
  // background: no history. Set before Start.
  void SetClipboardChanges(IClipboardWatcher* changes) { changes_ = changes; }

  // The history's settings as last read from their file.
  const THistorySettings& HistorySettings() const { return history_; }
  // True while copies are recorded: history is kept, may be watched, and is not paused.
  bool Recording() const;
  // The tray menu's "Pause": kept in the settings file, so that it holds after a restart.
  void SetHistoryPaused(bool paused);
  // Records what the clipboard holds now into the History bank, as a new copy by another
  // program is recorded.
  void RecordCopy();

  // The tray icon's menu: the banks, "Open manager", "Quit".
  QMenu* TrayMenu() const { return trayMenu_; }

  // The shortcuts' actions.
  void Run(const TLauncherShortcut& shortcut);
  void PasteNumber(int number);
  void CopyNumber(int number);
  void CopyEmpty();
  void PasteMenu();
  void CopyMenu();
  void CardMenu();
  void BankMenu();
  void HistoryMenu();

 public slots:
  void OnNotice(const QString& name, qulonglong wParam, qlonglong lParam);

 private:
  void Grab();
  void Notify(const std::string& text);
  // Reads the current bank again when its files changed on disk since it was read.
  void RefreshCurrentBank();
  void RefreshBank(int index);
  // Reads the history's settings again when their file changed; joins or leaves the clipboard's
  // changes as they say. True when the history was turned on or off.
  bool ReloadHistorySettings();
  void OnClipboardChanged();
  // Records a copy read: into the bank History, unless it is not to be kept.
  void RecordSnapshot(const TClipboardSnapshot& snapshot);
  void RememberStamps();
  // Reads the options and the banks again when another program replaced "options.dat" since
  // they were read: before each action, and as soon as the file watch sees it while idle.
  void CatchUp();
  // Reads the options and the banks again; the shortcuts are asked for again when `grabAgain`,
  // or else only when the options name other keys.
  void Reload(bool grabAgain);
  void WatchOptionsFile();
  std::string OptionsPath() const;
  // Sends Ctrl+C and waits up to a second for the focused program to take the clipboard; false,
  // with a notice, when it did not (it had nothing selected). Without a way to send keys, asks
  // the user to confirm that what the clipboard holds is to be stored in clipboard `number`.
  bool TakeFromFocusedWindow(int number);
  // Stores the standard clipboard into clipboard `number` of the current bank, unless the
  // manager or another program is writing that clipboard.
  void Capture(int number);
  // Takes the focused program's selection and stores it into clipboard `number` of `bank`,
  // refusing before anything is sent when that clipboard is being written elsewhere.
  void TakeAndCapture(const TBankItem& bank, int number);
  // Puts clipboard `number` of the bank at `bankIndex` on the clipboard and pastes it.
  void Paste(int bankIndex, int number);
  // Whether keys can be typed for the focused window now.
  bool SendsKeys() const;
  // Whether the window focused when the action started has the focus (again, after a menu
  // window of ours); true when that cannot be told. Otherwise says that nothing was `done`.
  bool FocusStayed(const char* done);
  // Waits until the keys that started the action are up, as far as anything here can tell.
  void WaitForKeysUp();
  // Sends Ctrl+V; without a way to, says that `what` is on the clipboard to be pasted by hand.
  void SendPaste(const std::string& what);
  // Shows the menu at the pointer, or in its window; the chosen item, or null.
  QAction* Show(QMenu& menu);
  // Shows the rows at the pointer; the chosen row's Index, or -1.
  int Choose(const std::vector<TMenuRow>& rows, const char* emptyText);
  // The same for a paste or copy menu of the current bank (`rows`), which typing filters.
  int ChooseClip(const std::vector<TMenuRow>& rows, const char* emptyText, int bankIndex);
  void FillTrayMenu();

  std::string appDir_;
  INotifier& notifier_;
  IGlobalKeys* keys_;
  ISelectionWatch* watch_;
  IKeySender* sender_;
  TLauncherDialogs dialogs_;
  IClipboard& clipboard_;
  TOptionsRecord options_{};
  std::unique_ptr<TBanks> banks_;
  std::vector<std::string> stamps_;
  std::string optionsStamp_;  // "options.dat" as last read
  std::string savedCurrent_;  // the bank file of the current bank "options.dat" named then
  QFileSystemWatcher* optionsWatch_ = nullptr;
  std::vector<TLauncherShortcut> shortcuts_;
  std::vector<int> heldByOthers_;  // indexes in shortcuts_ that another program holds
  bool heldReported_ = false;
  bool unboundReported_ = false;
  int current_ = -1;
  bool busy_ = false;
  bool reloadPending_ = false;
  bool menusInWindow_ = false;
  IFocusWatch* focus_ = nullptr;
  std::optional<std::uint64_t> focusAtStart_;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
  IClipboardWatcher* changes_ = nullptr;
  bool joined_ = false;
  bool joinNoticePending_ = false;  // the notice every watcher sends as it is joined
  bool recordPending_ = false;      // a copy came while an action ran
  bool tooLargeSaid_ = false;
  THistorySettings history_;
  std::string historyStamp_;  // the settings file as last read
  bool reading_ = false;      // another program's copy is being read off this thread
  bool readAgain_ = false;    // and another copy came meanwhile
  std::optional<TClipboardSnapshot> readDuringAction_;
  // Last: its workers are joined first, before anything their outcomes reach.
  std::unique_ptr<TQtTaskRunner> reader_;
};

}  // namespace kestrix
