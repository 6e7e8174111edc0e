#include "launcher/Launcher.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "launcher/BankStamp.h"
#include "launcher/FilterMenu.h"
#include "launcher/GnomeShortcuts.h"
#include "launcher/LauncherCommandLine.h"
#include "launcher/MenuWindow.h"
#include "store/ClipWriteLock.h"
#include "options/dialog/ShortcutKeys.h"
#include "platform/LauncherNotices.h"
#include "platform/linux/DBusLauncherNotices.h"
#include "platform/linux/ModalWait.h"
#include "platform/linux/QtTaskRunner.h"
#include "platform/ClipTransfer.h"
#include "platform/HistoryCapture.h"
#include "store/History.h"

namespace kestrix {

namespace {

constexpr int ReleaseWaitMs = 500;
constexpr int CopyWaitMs = 1000;
constexpr int FocusReturnWaitMs = 500;
constexpr std::uint32_t KeySymC = 'c';
constexpr std::uint32_t KeySymV = 'v';
// The manager's executable, beside this one: what "Open manager" starts and whose process tells
// that the manager runs. The build names it after the program's target.
constexpr char ManagerProgramName[] = KESTRIX_MANAGER_PROGRAM;

constexpr char NoShortcutsText[] =
    "Global shortcuts are not available in this session. Bind \"kestrix --paste N\", "
    "\"kestrix --copy N\" and \"kestrix --menu paste\" (or copy, copy-empty, card, banks) to "
    "keys in the desktop's own keyboard settings instead.";

constexpr char ShortcutsRefusedText[] =
    "The desktop did not grant the launcher its shortcuts. Bind \"kestrix --paste N\", "
    "\"kestrix --copy N\" and \"kestrix --menu paste\" (or copy, copy-empty, card, banks) to "
    "keys in the desktop's own keyboard settings instead.";

constexpr char NotBoundText[] = "not bound by the desktop";

constexpr char KeysRefusedText[] =
    "The desktop did not let the launcher type the paste and copy keys: press Ctrl+V yourself "
    "when a notice says that a clipboard is ready.";

// The launcher's place in the clipboard's viewer chain.
TWindowId ChainId(const TLauncher* launcher) { return reinterpret_cast<TWindowId>(launcher); }

std::string ShortcutName(const TLauncherShortcut& shortcut) {
  return ShortcutText(HotKeyToShortcut(shortcut.HotKey)).toStdString();
}

}  // namespace

TMsgResult TLauncherDialogs::MessageBox(const std::string& text, const std::string&, TMsgIcon,
                                        TMsgButtons) {
  std::fprintf(stderr, "kestrix: %s\n", text.c_str());
  return TMsgResult::Ok;
}

bool TLauncherDialogs::InputQuery(const std::string&, const std::string&, std::string&) {
  return false;
}

TLauncher::TLauncher(std::string appDir, INotifier& notifier, IClipboard& clipboard,
                     IGlobalKeys* keys, ISelectionWatch* watch, IKeySender* sender)
    : appDir_(std::move(appDir)),
      notifier_(notifier),
      keys_(keys),
      watch_(watch),
      sender_(sender),
      clipboard_(clipboard) {
  if (keys_) {
    keys_->SetOnActivated([this](int index) {
      if (index >= 0 && index < static_cast<int>(shortcuts_.size()))
        Run(shortcuts_[static_cast<std::size_t>(index)]);
    });
    keys_->SetOnBound([this] { ShortcutsBound(); });
  }
}

TLauncher::~TLauncher() {
  if (keys_) {  // the keys may outlive the launcher
    keys_->SetOnActivated({});
    keys_->SetOnBound({});
  }
  if (joined_) changes_->Leave(ChainId(this), 0);
  delete trayMenu_;
}

void TLauncher::Start() {
  // A move of the history cut short by a kill is made whole before the next one.
  FinishInterruptedHistoryMoves(appDir_);
  ReloadHistorySettings();
  Reload();
  WatchOptionsFile();
  if (SessionBusConfigured()) {
    QDBusConnection::sessionBus().connect(QString(), QString::fromLatin1(LauncherSignalPath),
                                          QString::fromLatin1(LauncherSignalInterface),
                                          QString::fromLatin1(LauncherSignalMember), this,
                                          SLOT(OnNotice(QString, qulonglong, qlonglong)));
  }
  if (!keys_) {
    Notify(NoShortcutsText);
  }
  tray_ = new QSystemTrayIcon(this);
  tray_->setIcon(QIcon(QString::fromLatin1(TrayIconPath)));
  tray_->setToolTip(QStringLiteral("Kestrix"));
  trayMenu_ = new QMenu;
  connect(trayMenu_, &QMenu::aboutToShow, this, &TLauncher::FillTrayMenu);
  FillTrayMenu();
  tray_->setContextMenu(trayMenu_);
  tray_->show();
}

void TLauncher::Reload() { Reload(true); }

void TLauncher::Reload(bool grabAgain) {
  const std::vector<TLauncherShortcut> before = shortcuts_;
  const std::string previous = current_ >= 0 && banks_
                                   ? banks_->BankFilePath(banks_->BankAt(current_)->Entry)
                                   : std::string();
  // Stamped before reading: a file replaced while it is read is read again at the next look.
  optionsStamp_ = FileStamp(OptionsPath());
  TLoadedOptions loaded = LoadOptions(appDir_);
  for (const auto& error : loaded.Errors) ShowError(dialogs_, error);
  options_ = loaded.Options;
  banks_ = std::move(loaded.Banks);
  // The banks root the manager may select is no bank: the launcher takes the first.
  current_ = !loaded.BankToSelect ? -1 : std::max(*loaded.BankToSelect, 0);
  const std::string saved = current_ >= 0 && current_ < banks_->BankCount()
                                ? banks_->BankFilePath(banks_->BankAt(current_)->Entry)
                                : std::string();
  // A bank chosen in the launcher stays current while it is still listed, unless another
  // program has made another bank current in the file since it was last read.
  if (saved == savedCurrent_) {
    for (int i = 0; i < banks_->BankCount(); ++i)
      if (!previous.empty() && banks_->BankFilePath(banks_->BankAt(i)->Entry) == previous)
        current_ = i;
  }
  savedCurrent_ = saved;
  RememberStamps();
  // Another program's change of the bank list leaves the keys as they are: asked again, a
  // desktop's portal would show its dialog once more.
  if (grabAgain || LauncherShortcuts(options_, changes_ && history_.Keep) != before) Grab();
}

void TLauncher::RememberStamps() {
  stamps_.clear();
  for (int i = 0; i < banks_->BankCount(); ++i)
    stamps_.push_back(BankStamp(*banks_, *banks_->BankAt(i)));
}

void TLauncher::WatchOptionsFile() {
  // The folder is watched: the file is replaced by a rename, which a watch on it would not see.
  optionsWatch_ = new QFileSystemWatcher(this);
  optionsWatch_->addPath(QString::fromStdString(appDir_));
  connect(optionsWatch_, &QFileSystemWatcher::directoryChanged, this, [this] {
    if (!busy_ && ReloadHistorySettings()) Grab();
    if (FileStamp(OptionsPath()) == optionsStamp_) return;
    if (busy_) {
      reloadPending_ = true;
    } else {
      Reload(false);
    }
  });
}

void TLauncher::CatchUp() {
  if (FileStamp(OptionsPath()) != optionsStamp_) Reload(false);
}

std::string TLauncher::OptionsPath() const { return appDir_ + OptionsFileName; }

void TLauncher::Grab() {
  shortcuts_ = LauncherShortcuts(options_, changes_ && history_.Keep);
  heldByOthers_.clear();
  if (!keys_) return;
  std::vector<TShortcutRequest> requests;
  for (const TLauncherShortcut& shortcut : shortcuts_)
    requests.push_back({shortcut.Key, ShortcutId(shortcut.Action, shortcut.Number),
                        ActionDescription(shortcut.Action, shortcut.Number)});
  heldByOthers_ = keys_->Grab(requests);
  // Said once, in one notification, not again at every reload; --status tells them any time.
  if (heldByOthers_.empty() || heldReported_) return;
  heldReported_ = true;
  std::string names;
  for (int index : heldByOthers_)
    names +=
        (names.empty() ? "" : ", ") + ShortcutName(shortcuts_[static_cast<std::size_t>(index)]);
  Notify(heldByOthers_.size() == 1
             ? "The shortcut " + names + " is already used by another program."
             : "The shortcuts " + names + " are already used by other programs.");
}

void TLauncher::ShortcutsRefused() { Notify(ShortcutsRefusedText); }

void TLauncher::ShortcutsBound() {
  const std::vector<TBinding> bindings = keys_->Bindings();
  std::vector<std::string> names, commands;
  for (std::size_t i = 0; i < bindings.size() && i < shortcuts_.size(); ++i) {
    if (bindings[i] != TBinding::Taken && bindings[i] != TBinding::Declined) continue;
    names.push_back(ShortcutName(shortcuts_[i]) +
                    (bindings[i] == TBinding::Taken ? " (taken by another program)" : ""));
    commands.push_back("\"kestrix " + CommandArguments(shortcuts_[i]) + "\"");
  }
  // Said once, as the refusal is; --status tells them any time.
  if (names.empty() || unboundReported_) return;
  unboundReported_ = true;
  if (names.size() == shortcuts_.size()) {
    Notify(ShortcutsRefusedText);
    return;
  }
  auto list = [](const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
      text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
  };
  Notify(std::string(names.size() == 1 ? "The desktop did not bind the shortcut "
                                       : "The desktop did not bind the shortcuts ") +
         list(names) + ". Bind " + list(commands) +
         " to keys in the desktop's own keyboard settings instead.");
}

void TLauncher::KeysRefused() { Notify(KeysRefusedText); }

// Keys are typed only where the focused program's answer to Ctrl+C can be heard too.
bool TLauncher::SendsKeys() const { return sender_ && watch_ && sender_->Prepare(); }

std::string TLauncher::Status() {
  CatchUp();
  const TBankItem* bank = CurrentBank();
  const std::string banks = "Current bank\t" + (bank ? BankDisplayName(*bank) : "none") +
                            "\nBanks\t" + std::to_string(banks_->BankCount()) + "\n";
  std::string text = keys_ ? "" : std::string(NoShortcutsText) + "\n";
  // Where the desktop decides, asked now: what it holds may have changed since it answered.
  const std::vector<TBinding> bindings = keys_ ? keys_->Bindings() : std::vector<TBinding>();
  for (std::size_t i = 0; i < shortcuts_.size(); ++i) {
    const TLauncherShortcut& shortcut = shortcuts_[i];
    const bool taken = std::find(heldByOthers_.begin(), heldByOthers_.end(), static_cast<int>(i)) !=
                       heldByOthers_.end();
    std::string state = taken ? "used by another program" : "held";
    if (!keys_) {
      state = std::string(NotBoundText) + ": no portal";
    } else if (i < bindings.size()) {
      switch (bindings[i]) {
        case TBinding::Held: break;
        case TBinding::Asked: state = "asked of the desktop"; break;
        case TBinding::Taken:
          state = std::string(NotBoundText) + ": taken by another program";
          break;
        case TBinding::Declined: state = std::string(NotBoundText) + ": declined"; break;
      }
    }
    // Where the desktop chose other keys than the stored ones, its keys are the ones that work.
    const std::string trigger = keys_ ? keys_->Trigger(static_cast<int>(i)) : std::string();
    text += (trigger.empty() ? ShortcutName(shortcut) : trigger) + "\t" +
            ActionDescription(shortcut.Action, shortcut.Number) + "\t" + state + "\n";
  }
  return text + banks;
}

bool TLauncher::RunCommand(TLauncherAction action, int number) {
  if (busy_) return false;
  if (sender_) sender_->StartedByCommand();
  Run({action, number});
  return true;
}

void TLauncher::Notify(const std::string& text) { notifier_.Notify(text); }

TBankItem* TLauncher::CurrentBank() { return banks_ ? banks_->BankAt(current_) : nullptr; }

void TLauncher::SetCurrentBank(int index) {
  if (index >= 0 && index < banks_->BankCount()) current_ = index;
}

void TLauncher::RefreshCurrentBank() {
  if (CurrentBank()) RefreshBank(current_);
}

void TLauncher::RefreshBank(int index) {
  const std::string stamp = BankStamp(*banks_, *banks_->BankAt(index));
  if (stamp == stamps_[static_cast<std::size_t>(index)]) return;
  if (ReloadBank(*banks_, index)) stamps_[static_cast<std::size_t>(index)] = stamp;
}

bool TLauncher::ReloadHistorySettings() {
  const std::string stamp = FileStamp(appDir_ + HistorySettingsFileName);
  if (stamp == historyStamp_) return false;
  historyStamp_ = stamp;
  const bool wasOn = changes_ && history_.Keep;
  history_ = LoadHistorySettings(appDir_);
  const bool on = changes_ && history_.Keep;
  if (on && !joined_) {
    joined_ = true;
    joinNoticePending_ = true;
    changes_->Join(ChainId(this), [this] { OnClipboardChanged(); });
  } else if (!on && joined_) {
    changes_->Leave(ChainId(this), 0);
    joined_ = false;
  }
  return on != wasOn;
}

bool TLauncher::Recording() const { return changes_ && history_.Keep && !history_.Paused; }

void TLauncher::SetHistoryPaused(bool paused) {
  // Over what the file holds now: the settings dialog may have changed the rest meanwhile.
  ReloadHistorySettings();
  history_.Paused = paused;
  if (!SaveHistorySettings(appDir_, history_))
    Notify("Cannot write " + appDir_ + HistorySettingsFileName);
  historyStamp_ = FileStamp(appDir_ + HistorySettingsFileName);
}

void TLauncher::OnClipboardChanged() {
  // What the clipboard held before the launcher started is no new copy.
  if (joinNoticePending_) {
    joinNoticePending_ = false;
    return;
  }
  if (busy_) {
    recordPending_ = true;
    return;
  }
  RecordCopy();
}

void TLauncher::RecordCopy() {
  ReloadHistorySettings();
  if (!Recording()) return;
  if (reading_) {
    readAgain_ = true;
    return;
  }
  // Another program's offer is read off this thread, so that a slow owner holds up no shortcut;
  // our own (and the toolkit's clipboard) is read here.
  TSnapshotReader reader = clipboard_.SnapshotReader();
  if (!reader) {
    RecordSnapshot(ReadClipboardSnapshot(clipboard_));
    return;
  }
  if (!reader_) reader_ = std::make_unique<TQtTaskRunner>();
  reading_ = true;
  reader_->Run<TClipboardSnapshot>(
      [reader](TTaskControl& control) {
        TClipboardProgress progress;
        progress.StopWhen(&control.CancelFlag());
        return reader(progress);
      },
      [this](TTaskOutcome<TClipboardSnapshot> outcome) {
        reading_ = false;
        if (outcome.Result && !outcome.Cancelled) {
          // A menu of the history may be open: the clipboards move once it is done.
          if (busy_)
            readDuringAction_ = std::move(*outcome.Result);
          else
            RecordSnapshot(*outcome.Result);
        }
        if (readAgain_) {
          readAgain_ = false;
          if (busy_)
            recordPending_ = true;
          else
            RecordCopy();
        }
      });
}

void TLauncher::RecordSnapshot(const TClipboardSnapshot& snapshot) {
  if (!Recording()) return;
  CatchUp();
  int index = HistoryBankIndex(*banks_, history_);
  if (index < 0) {
    std::string error;
    if (!FindOrMakeHistoryBank(*banks_, history_, error)) {
      Notify("The bank History cannot be made: " + error);
      return;
    }
    RememberStamps();
    index = HistoryBankIndex(*banks_, history_);
  }
  RefreshBank(index);
  TBankItem& bank = *banks_->BankAt(index);
  switch (RecordInHistory(snapshot, *banks_, bank, history_.LimitBytes())) {
    case THistoryRecord::Recorded:
      stamps_[static_cast<std::size_t>(index)] = BankStamp(*banks_, bank);
      break;
    case THistoryRecord::TooLarge:
      // Once: a user who copies large pictures all day needs telling only once.
      if (!tooLargeSaid_)
        Notify("A copy larger than " + std::to_string(history_.LimitMb) +
               " MB was not kept in the bank History.");
      tooLargeSaid_ = true;
      break;
    case THistoryRecord::WriteFailed:
      Notify("The copy could not be kept in the bank History: cannot write to " +
             banks_->BankDirectory(bank));
      break;
    case THistoryRecord::Repeat:
    case THistoryRecord::Empty:
    case THistoryRecord::Unavailable:
    case THistoryRecord::Secret:
    case THistoryRecord::Ours:
    case THistoryRecord::AllLocked:
    case THistoryRecord::BeingChanged: break;
  }
}

void TLauncher::OnNotice(const QString& name, qulonglong wParam, qlonglong lParam) {
  if (name.toStdString() != LauncherMessageName || lParam != ManagerTag) return;
  // The manager writes the bank list, the options and the bank headers when it closes. While it
  // runs, clipboard files are written by both, each holding the clipboard's write lock.
  if (wParam == lmClosed) {
    if (busy_) {
      reloadPending_ = true;
    } else {
      Reload();
    }
  }
}

void TLauncher::Run(const TLauncherShortcut& shortcut) {
  if (busy_) return;
  CatchUp();
  busy_ = true;
  if (keys_) keys_->SetBusy(true);
  focusAtStart_ = focus_ ? focus_->Focused() : std::nullopt;
  if (!CurrentBank() && shortcut.Action != TLauncherAction::Card &&
      shortcut.Action != TLauncherAction::History) {
    Notify("There are no banks: make one in the manager first.");
  } else {
    switch (shortcut.Action) {
      case TLauncherAction::Paste: PasteMenu(); break;
      case TLauncherAction::Copy: CopyMenu(); break;
      case TLauncherAction::CopyEmpty: CopyEmpty(); break;
      case TLauncherAction::Card: CardMenu(); break;
      case TLauncherAction::BankChange: BankMenu(); break;
      case TLauncherAction::PasteNumber: PasteNumber(shortcut.Number); break;
      case TLauncherAction::CopyNumber: CopyNumber(shortcut.Number); break;
      case TLauncherAction::History: HistoryMenu(); break;
    }
  }
  if (keys_) keys_->SetBusy(false);
  busy_ = false;
  if (reloadPending_) {
    reloadPending_ = false;
    Reload();
  }
  if (readDuringAction_) {
    const TClipboardSnapshot snapshot = std::move(*readDuringAction_);
    readDuringAction_.reset();
    RecordSnapshot(snapshot);
  }
  if (recordPending_) {
    recordPending_ = false;
    RecordCopy();
  }
}

int TLauncher::Choose(const std::vector<TMenuRow>& rows, const char* emptyText) {
  // The shortcut's own key is held by our grab until it is let go; the menu's grab needs it.
  WaitForKeysUp();
  QMenu menu;
  AddMenuRows(menu, rows);
  if (rows.empty()) menu.addAction(QString::fromLatin1(emptyText))->setEnabled(false);
  QAction* chosen = Show(menu);
  return chosen ? chosen->data().toInt() : -1;
}

QAction* TLauncher::Show(QMenu& menu) {
  QAction* chosen = menusInWindow_ ? ChooseInWindow(menu) : menu.exec(QCursor::pos());
  // The menu ends once its window and its grab are gone from the desktop too, so that the keys
  // sent next reach the program underneath and not the menu.
  menu.hide();
  ServeFor(0);
  return chosen;
}

int TLauncher::ChooseClip(const std::vector<TMenuRow>& rows, const char* emptyText, int bankIndex) {
  WaitForKeysUp();
  TFilterMenu menu(
      [this, &rows, bankIndex](const std::string& filter) {
        return FilterClipRows(rows, *banks_, bankIndex, filter);
      },
      QString::fromLatin1(emptyText));
  QAction* chosen = Show(menu);
  return chosen ? chosen->data().toInt() : -1;
}

bool TLauncher::TakeFromFocusedWindow(int number) {
  if (!SendsKeys()) {
    // No Ctrl+C can be sent, so nothing tells a fresh copy from an old one: the user, who
    // copied by hand, says so. The copy menu's own choice is that word.
    if (number < 0) return true;
    return Choose(
               {{number, "&Store what is on the clipboard in clipboard " + std::to_string(number)}},
               "") == number;
  }
  WaitForKeysUp();
  if (!FocusStayed("copied")) return false;
  watch_->Mark();
  sender_->SendCtrlKey(KeySymC);
  const bool taken = watch_->WaitForNewOwner(CopyWaitMs);
  // Storing now would store what was on the clipboard before, as if it had been copied.
  if (!taken) Notify("Nothing was copied: the program had nothing selected.");
  return taken;
}

void TLauncher::Capture(int number) {
  TBankItem* bank = CurrentBank();
  if (!bank || !CanCopyInto(*bank, number)) return;  // as read again, should that have been needed
  int writeError = 0;
  switch (CaptureClipboard(clipboard_, *banks_, *bank, number, nullptr, &writeError)) {
    case TCaptureResult::Captured:
      stamps_[static_cast<std::size_t>(current_)] = BankStamp(*banks_, *bank);
      // Formats lost on the way are told whatever the options say, as the manager and kbank do.
      if (!clipboard_.LeftOut().empty())
        Notify(CopiedNotice(*bank, number) + ". " + LeftOutText(clipboard_.LeftOut()));
      else if (options_.NotifyOnCopy)
        Notify(CopiedNotice(*bank, number));
      break;
    case TCaptureResult::WriteFailed:
      Notify(WithReason(
          "Cannot write the clipboard file " + banks_->ClipFilePathByFileName(*bank, number),
          writeError));
      break;
    case TCaptureResult::ClipboardEmpty:
    case TCaptureResult::ClipboardUnavailable:
      Notify(clipboard_.LeftOut().empty()
                 ? std::string("Nothing was copied: the clipboard is empty or cannot be read.")
                 : "Nothing was copied: the clipboard cannot be read. " +
                       LeftOutText(clipboard_.LeftOut()));
      break;
    case TCaptureResult::BeingChanged: Notify(ClipBeingChangedText(number)); break;
    case TCaptureResult::Damaged: Notify(DamagedClipText(number)); break;
  }
}

void TLauncher::CopyNumber(int number) {
  RefreshCurrentBank();
  TBankItem* bank = CurrentBank();
  if (!CanCopyInto(*bank, number)) {
    Notify(bank->IsLocked(number)
               ? "Clipboard " + std::to_string(number) + " of " + BankDisplayName(*bank) +
                     " is locked."
               : "Bank " + BankDisplayName(*bank) + " does not allow copying into it.");
    return;
  }
  TakeAndCapture(*bank, number);
}

void TLauncher::CopyEmpty() {
  RefreshCurrentBank();
  const int number = FirstFreeClipboard(*CurrentBank());
  if (number < 0) {
    Notify("All clipboards are busy.");
    return;
  }
  TakeAndCapture(*CurrentBank(), number);
}

void TLauncher::TakeAndCapture(const TBankItem& bank, int number) {
  // Held from before Ctrl+C to the stored file: a clipboard the manager is writing refuses the
  // copy before the focused program is asked for anything, and the desktop's clipboard keeps
  // what it had.
  const TClipWriteLock writing(banks_->ClipFilePathByFileName(bank, number));
  if (!writing.Held()) {
    Notify(ClipBeingChangedText(number));
    return;
  }
  if (TakeFromFocusedWindow(number)) Capture(number);
}

void TLauncher::CopyMenu() {
  if (!TakeFromFocusedWindow(-1)) return;
  RefreshCurrentBank();
  const int number = ChooseClip(CopyMenuRows(*CurrentBank(), options_), "", current_);
  if (number < 0) return;
  RefreshCurrentBank();  // the menu may have stayed open for long
  if (CanCopyInto(*CurrentBank(), number)) Capture(number);
}

void TLauncher::SendPaste(const std::string& what) {
  if (!SendsKeys()) {
    Notify(what + " is on the clipboard: press Ctrl+V to paste it.");
    return;
  }
  WaitForKeysUp();
  if (FocusStayed("pasted")) sender_->SendCtrlKey(KeySymV);
}

bool TLauncher::FocusStayed(const char* done) {
  if (!focus_ || !focusAtStart_) return true;
  // A menu window of ours had the focus; the desktop gives it back as that window goes.
  if (focus_->WaitForFocus(*focusAtStart_, FocusReturnWaitMs)) return true;
  Notify(std::string("The focus moved to another window: nothing was ") + done + ".");
  return false;
}

void TLauncher::WaitForKeysUp() {
  if (keys_) keys_->WaitForRelease(ReleaseWaitMs);
  // On X11 both are one object: one wait.
  if (sender_ && dynamic_cast<const void*>(sender_) != dynamic_cast<const void*>(keys_))
    sender_->WaitForRelease(ReleaseWaitMs);
}

void TLauncher::Paste(int bankIndex, int number) {
  TBankItem* bank = banks_->BankAt(bankIndex);
  switch (PutClipboard(clipboard_, *banks_, *bank, number, true)) {
    case TPutResult::Put: SendPaste("Clipboard " + std::to_string(number)); break;
    case TPutResult::NoFile:
    case TPutResult::NotAClipboard:
      Notify("Clipboard " + std::to_string(number) + " of " + BankDisplayName(*bank) +
             " is empty.");
      break;
    case TPutResult::Damaged:
      Notify("The file of clipboard " + std::to_string(number) +
             " is damaged; nothing was pasted.");
      break;
    case TPutResult::ClipboardUnavailable: break;
  }
}

void TLauncher::PasteNumber(int number) {
  RefreshCurrentBank();
  Paste(current_, number);
}

void TLauncher::PasteMenu() {
  RefreshCurrentBank();
  const int number = ChooseClip(PasteMenuRows(*CurrentBank(), options_),
                                "(no clipboard holds anything)", current_);
  if (number < 0) return;
  RefreshCurrentBank();
  Paste(current_, number);
}

void TLauncher::HistoryMenu() {
  const int index = HistoryBankIndex(*banks_, history_);
  if (index < 0) {
    Notify("The bank History holds nothing yet.");
    return;
  }
  RefreshBank(index);
  // Newest first, all ten: the paste menu's length is for the banks the user fills.
  TOptionsRecord all = options_;
  all.LauncherClipCount = 0;
  const int number = ChooseClip(PasteMenuRows(*banks_->BankAt(index), all),
                                "(no clipboard holds anything)", index);
  if (number < 0) return;
  RefreshBank(index);
  Paste(index, number);
}

void TLauncher::CardMenu() {
  const int field = Choose(CardMenuRows(options_), "");
  if (field < 0) return;
  // Through the same clipboard as the clipboards' pastes: in a Wayland session the toolkit's
  // would serve only a window of ours that has the focus.
  const std::string text = CardContentsText(options_, field);
  if (PutStoredFormats(clipboard_,
                       {{CF_TEXT, {}, THandle::FromBytes(text.c_str(), text.size() + 1)}},
                       true) == TPutResult::Put)
    SendPaste("The card's field");
}

void TLauncher::BankMenu() {
  const int index = Choose(BankMenuRows(*banks_, current_), "");
  if (index >= 0) SetCurrentBank(index);
}

void TLauncher::FillTrayMenu() {
  trayMenu_->clear();
  for (const TMenuRow& row : BankMenuRows(*banks_, current_)) {
    QAction* action = trayMenu_->addAction(QString::fromStdString(row.Text));
    action->setCheckable(true);
    action->setChecked(row.Checked);
    const int index = row.Index;
    connect(action, &QAction::triggered, this, [this, index] {
      if (!busy_) SetCurrentBank(index);
    });
  }
  trayMenu_->addSeparator();
  if (changes_ && history_.Keep) {
    QAction* pause = trayMenu_->addAction(QStringLiteral("Pause"));
    pause->setObjectName(QStringLiteral("Pause"));
    pause->setCheckable(true);
    pause->setChecked(history_.Paused);
    connect(pause, &QAction::toggled, this, [this](bool on) { SetHistoryPaused(on); });
  }
  connect(trayMenu_->addAction(QStringLiteral("Open manager")), &QAction::triggered, this, [] {
    // Program files lie beside this one; AppDir may be the user's data directory.
    QProcess::startDetached(QCoreApplication::applicationDirPath() + "/" + ManagerProgramName, {});
  });
  connect(trayMenu_->addAction(QStringLiteral("Quit")), &QAction::triggered, qApp,
          &QCoreApplication::quit);
}

}  // namespace kestrix
