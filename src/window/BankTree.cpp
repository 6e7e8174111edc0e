// The bank tree: its nodes, the selected bank, its events, and the enabling of the bank tool
// bar and the bank menus.
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "store/CommandRules.h"
#include "window/BankTreeWidget.h"
#include "window/Form1.h"
#include "window/StringGrid.h"

namespace kestrix {

void TForm1::AddBankNode(int /*bankIndex*/, const std::string& caption, int imageIndex) {
  auto* node = new QTreeWidgetItem(BanksRootNode, QStringList(QString::fromStdString(caption)));
  node->setIcon(0, TreeImage(imageIndex));
  node->setData(0, Qt::UserRole, imageIndex);
}

void TForm1::SelectBankNode(int bankIndex) {
  QTreeWidgetItem* node = bankIndex < 0 ? BanksRootNode : BanksRootNode->child(bankIndex);
  if (node) TreeView1->setCurrentItem(node);
}

bool TForm1::IsStdClipboardSelected() const {
  const QTreeWidgetItem* node = TreeView1->currentItem();
  return node && node->data(0, Qt::UserRole).toInt() == tiStdClipboard;
}

bool TForm1::IsBanksRootSelected() const { return TreeView1->currentItem() == BanksRootNode; }

TBankItem* TForm1::SelectedBank() const {
  const QTreeWidgetItem* node = TreeView1->currentItem();
  if (!node || !node->parent() || node->data(0, Qt::UserRole).toInt() == tiStdClipboard) return nullptr;
  return Banks->BankAt(node->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(node)));
}

void TForm1::TreeView1Change() {
  UpdateBankButtons();
  FillGrid();
}

void TForm1::TreeView1Enter() { UpdateBankButtons(); }
void TForm1::TreeView1Exit() { DisableToolButtons(); }

void TForm1::TreeView1KeyDown(QKeyEvent* event) {
  if (!NoModifiersOrButtons(event)) return;
  if (event->key() == Qt::Key_F3) Bankinformation1Click();
  else if (event->key() == Qt::Key_Delete) TBDeleteBankClick();
}

void TForm1::TreeView1DblClick() { RenameBank1Click(); }

TBankCommands TForm1::AllowedBankCommands() const {
  return BankCommands(SelectedBank(), IsBanksRootSelected());
}

void TForm1::UpdateBankButtons() {
  ToolBar2->hide();
  ToolBar1->show();
  const QTreeWidgetItem* node = TreeView1->currentItem();
  if (!node || IsStdClipboardSelected()) {
    DisableToolButtons();
    return;
  }
  const TBankCommands allowed = AllowedBankCommands();
  for (QToolButton* button : {TBNewLocal, TBNewShared, TBNewLinked}) button->setEnabled(allowed.Create);
  TBDeleteBank->setEnabled(allowed.Delete);
  TBClearBank->setEnabled(allowed.Clear);
  TBLockBank->setEnabled(allowed.Lock);
}

void TForm1::RefreshToolButtons() {
  // The window's focus control, even while a dialog of a command is still up.
  QWidget* focused = focusWidget();
  if (focused == TreeView1) UpdateBankButtons();
  else if (focused == ClipGrid || focused == Memo1 || focused == RichEdit1) UpdateClipButtons();
}

void TForm1::DisableToolButtons() {
  QToolBar* visible = ToolBar1->isVisibleTo(CoolBar1) ? ToolBar1 : ToolBar2;
  for (QToolButton* button : visible->findChildren<QToolButton*>()) {
    // Only our own buttons: the bar's extension button is not one of them.
    if (button->objectName() != "qt_toolbar_ext_button") button->setEnabled(false);
  }
}

namespace {
struct TBankMenuItems {
  QAction *NewLocal, *NewNetwork, *Link, *Rename, *Delete, *Clear, *Lock, *Information;
};

void EnableBankMenu(const TForm1& form, const TBankMenuItems& items) {
  const TBankCommands allowed = form.AllowedBankCommands();
  for (QAction* a : {items.NewLocal, items.NewNetwork, items.Link}) a->setEnabled(allowed.Create);
  items.Rename->setEnabled(allowed.Rename);
  items.Delete->setEnabled(allowed.Delete);
  items.Clear->setEnabled(allowed.Clear);
  items.Lock->setEnabled(allowed.Lock);
  items.Information->setEnabled(allowed.Information);
  if (form.SelectedBank()) items.Lock->setText(allowed.AllLocked ? "Unl&ock bank" : "L&ock bank");
}
}  // namespace

void TForm1::Banks1Click() {
  EnableBankMenu(*this, {Createlocalbank1, Createnetworkbank1, Linktonetworkbank1, Renamebank1,
                         Deletebank1, Clearbank1, Lockbank1, Bankinformation1});
}

void TForm1::PopupMenu1Popup() {
  EnableBankMenu(*this, {Createlocalbank2, Createnetworkbank2, Linkbank2, Renamebank2,
                         Deletebank2, Clearbank2, Lockbank2, Bankinformation2});
}

}  // namespace kestrix
