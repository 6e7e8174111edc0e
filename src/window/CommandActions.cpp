// The commands' actions: one per command, shared by the menu bar, the pop-up menus, the keys
// and the tool buttons, and enabled in one pass from the rules.
#include <QAction>
#include <QFont>
#include <QMenu>

#include "window/StringGrid.h"

#include "window/Form1.h"

namespace kestrix {

QAction* TForm1::AddCommand(const TCommandItem& item, std::function<void()> run) {
  auto* action = new QAction(item.Caption, this);
  action->setObjectName(item.Name);
  if (item.GridShortcut) {
    action->setShortcut(QKeySequence(item.GridShortcut));
    action->setShortcutContext(Qt::WidgetShortcut);
    ClipGrid->addAction(action);
  }
  if (item.WindowShortcut) {
    action->setShortcut(QKeySequence(item.WindowShortcut));
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
  }
  for (TMenuId menu : item.Menus) {
    menus_[menu]->addAction(action);
    if (item.PopupDefault && (menu == miBankPopup || menu == miClipPopup))
      menus_[menu]->setDefaultAction(action);
  }
  connect(action, &QAction::triggered, this, [this, run] {
    run();
    SaveChanges();
  });
  commands_.push_back({action, item, std::move(run)});
  return action;
}

void TForm1::SaveChanges() {
  if (closed_) return;  // the close has saved everything
  for (const std::string& error : store_.SaveChanges()) ShowError(platform_.Dialogs, error);
  ShowStoreNotice(store_.TakeStatus());
}

void TForm1::AddSeparator(TMenuId menu) { menus_[menu]->addSeparator(); }

void TForm1::AddSubmenu(TMenuId into, TMenuId submenu) { menus_[into]->addMenu(menus_[submenu]); }

QAction* TForm1::Action(const QString& name) const {
  for (const TCommandEntry& entry : commands_) {
    if (name == entry.Item.Name || (entry.Item.Alias && name == entry.Item.Alias))
      return entry.Action;
  }
  return nullptr;
}

void TForm1::RunCommand(const QString& name) {
  for (const TCommandEntry& entry : commands_) {
    if (name == entry.Item.Name) {
      entry.Run();
      SaveChanges();
      return;
    }
  }
}

void TForm1::UpdateActions() {
  const TAllowedBankCommands bank = AllowedBankCommands();
  const TAllowedClipCommands clip = AllowedClipCommands();
  // The lock captions follow a bank or a clipboard; without one they stay as they were.
  const bool bankShown = SelectedBank() != nullptr;
  const bool clipShown = bankShown && CurrentSlot() >= 0;
  for (const TCommandEntry& entry : commands_) {
    const TCommandItem& item = entry.Item;
    entry.Action->setEnabled(IsAllowed(item.Rule, bank, clip));
    if (item.BankUndo && bankShown)
      entry.Action->setText(bank.*item.BankUndo ? item.UndoCaption : item.Caption);
    else if (item.ClipUndo && clipShown)
      entry.Action->setText(clip.*item.ClipUndo ? item.UndoCaption : item.Caption);
  }
  menus_[miCreateNew]->menuAction()->setEnabled(clip.CreateNew);
  menus_[miRearrange]->menuAction()->setEnabled(clip.Rearrange);
}

// A pop-up may name a command otherwise than the menu bar: while it is open, the action shows the
// pop-up's caption.
void TForm1::SetPopupCaptions(QMenu* popup, bool shown) {
  for (const TCommandEntry& entry : commands_) {
    const TCommandItem& item = entry.Item;
    if (!item.PopupCaption || !popup->actions().contains(entry.Action)) continue;
    entry.Action->setText(shown ? item.PopupCaption : item.Caption);
  }
}

}  // namespace kestrix
