#pragma once
// kestrix, the resident launcher: the banks and options read from AppDir, the actions of the
// global shortcuts, the pop-up menus, the tray, and the manager's notices.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/DesktopNotifier.h"
#include "launcher/LauncherMenus.h"
#include "launcher/LauncherShortcuts.h"
#include "options/Options.h"
#include "platform/Dialogs.h"
#include "platform/GlobalKeys.h"
#include "platform/SelectionWatch.h"
#include "platform/linux/QtClipboard.h"
#include "store/Banks.h"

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
  // `keys` may be null: no global shortcuts (a Wayland session, no X server); so may `watch`:
  // no telling whether the focused program took the clipboard (the toolkit's change signal
  // stands in).
  TLauncher(std::string appDir, TDesktopNotifier& notifier, IGlobalKeys* keys,
            ISelectionWatch* watch = nullptr);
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
  // Which shortcuts are held and which another program has, one line each.
  std::string Status() const;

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

 public slots:
  void OnNotice(const QString& name, qulonglong wParam, qlonglong lParam);

 private:
  void Grab();
  void Notify(const std::string& text);
  // Reads the current bank again when its files changed on disk since it was read.
  void RefreshCurrentBank();
  void RememberStamps();
  // Sends Ctrl+C and waits up to a second for the focused program to take the clipboard; false,
  // with a notice, when it did not (it had nothing selected).
  bool TakeFromFocusedWindow();
  // Stores the standard clipboard into clipboard `number` of the current bank, unless the
  // manager or another program is writing that clipboard.
  void Capture(int number);
  // Puts clipboard `number` of the current bank on the clipboard and pastes it.
  void Paste(int number);
  void SendPaste();
  // Shows the rows at the pointer; the chosen row's Index, or -1.
  int Choose(const std::vector<TMenuRow>& rows, const char* emptyText);
  void FillTrayMenu();

  std::string appDir_;
  TDesktopNotifier& notifier_;
  IGlobalKeys* keys_;
  ISelectionWatch* watch_;
  TLauncherDialogs dialogs_;
  TQtClipboard clipboard_;
  TOptionsRecord options_{};
  std::unique_ptr<TBanks> banks_;
  std::vector<std::string> stamps_;
  std::vector<TLauncherShortcut> shortcuts_;
  std::vector<int> heldByOthers_;  // indexes in shortcuts_ that another program holds
  bool heldReported_ = false;
  int current_ = -1;
  bool busy_ = false;
  bool reloadPending_ = false;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
};

}  // namespace kestrix
