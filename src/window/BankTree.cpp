// The bank tree: its nodes, the selected bank, its events, and the enabling of the bank tool
// bar and the bank menus.
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "base/FieldText.h"
#include "options/HistorySettings.h"
#include "store/CommandRules.h"
#include "window/BankTreeWidget.h"
#include "window/Form1.h"
#include "window/StringGrid.h"
#include "window/TextMemo.h"

namespace kestrix {

namespace {
// The image of a bank node: a kind this program does not know gets the banks root's.
int BankImageIndex(std::uint8_t kind) {
  switch (kind) {
    case bkLocal: return tiLocal;
    case bkNetwork: return tiNetwork;
    case bkLinked: return tiLinked;
    default: return tiBanksRoot;
  }
}
}  // namespace

// A node for each bank of the list, then the bank to select, handled as any selection change.
void TForm1::ShowBankList(int bankToSelect) {
  filling_ = true;
  // Added to the tree at once: one by one, each node would be announced to the view on its own,
  // which thousands of banks make felt at start.
  QList<QTreeWidgetItem*> nodes;
  nodes.reserve(banks_->BankCount());
  for (int i = 0; i < banks_->BankCount(); ++i) {
    const TBankListEntry& entry = banks_->EntryAt(i);
    nodes.append(
        MakeBankNode(DecodeStoredText(FieldText(entry.FileName)), BankImageIndex(entry.Kind)));
  }
  if (!nodes.isEmpty()) {
    BanksRootNode->addChildren(nodes);
    BanksRootNode->setExpanded(true);
  }
  filling_ = false;
  ShowHistoryIcon();
  SelectBankNode(bankToSelect);
}

// Banks another program lists while the window is open (kbank import) join the tree at once. The
// data folder is watched for a file replaced by a rename, the file itself for one written in
// place (watched again each time, since a replaced file's watch ends with it).
void TForm1::WatchOptionsFile() {
  auto* watch = new QFileSystemWatcher(this);
  const QString file = QString::fromStdString(store_.AppDir() + OptionsFileName);
  const auto follow = [this, watch, file] {
    if (!watch->files().contains(file)) watch->addPath(file);
    FollowOptionsFile();
  };
  watch->addPath(QString::fromStdString(store_.AppDir()));
  watch->addPath(file);
  connect(watch, &QFileSystemWatcher::directoryChanged, this, follow);
  connect(watch, &QFileSystemWatcher::fileChanged, this, follow);
}

void TForm1::FollowOptionsFile() {
  std::string names;
  for (int index : store_.FollowFile()) {
    const TBankItem* bank = banks_->BankAt(index);
    const std::string name = DecodeStoredText(FieldText(bank->Entry.FileName));
    AddBankNode(name, BankImageIndex(bank->Entry.Kind));
    names += (names.empty() ? "" : ", ") + name;
  }
  if (!names.empty()) ShowStoreNotice("Banks another program listed were added: " + names);
  ShowHistoryIcon();
}

void TForm1::ShowHistoryIcon() {
  const int index = HistoryBankIndex(*banks_, LoadHistorySettings(store_.AppDir()));
  if (index < 0 || index >= BanksRootNode->childCount()) return;
  BanksRootNode->child(index)->setIcon(0, TreeImage(tiHistory));
}

QTreeWidgetItem* TForm1::MakeBankNode(const std::string& caption, int imageIndex) {
  auto* node = new QTreeWidgetItem(QStringList(QString::fromStdString(caption)));
  node->setIcon(0, TreeImage(imageIndex));
  node->setData(0, Qt::UserRole, imageIndex);
  return node;
}

void TForm1::AddBankNode(const std::string& caption, int imageIndex) {
  BanksRootNode->addChild(MakeBankNode(caption, imageIndex));
  BanksRootNode->setExpanded(true);
}

void TForm1::SelectBankNode(int bankIndex) {
  QTreeWidgetItem* node = bankIndex < 0 ? BanksRootNode : BanksRootNode->child(bankIndex);
  if (node) TreeView1->setCurrentItem(node);
}

void TForm1::SetSelectedBankCaption(const std::string& caption) {
  TreeView1->currentItem()->setText(0, QString::fromStdString(caption));
}

void TForm1::RemoveSelectedBank() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  const int index = BanksRootNode->indexOfChild(node);
  QTreeWidgetItem* next = BanksRootNode->child(index + 1);
  if (!next) next = index > 0 ? BanksRootNode->child(index - 1) : BanksRootNode;
  // The next node is selected while the list still matches the tree; then both lose the bank.
  TreeView1->setCurrentItem(next);
  banks_->RemoveBank(index);
  const QSignalBlocker quiet(TreeView1);
  delete node;
}

bool TForm1::IsStdClipboardSelected() const {
  const QTreeWidgetItem* node = TreeView1->currentItem();
  return node && node->data(0, Qt::UserRole).toInt() == tiStdClipboard;
}

bool TForm1::IsBanksRootSelected() const { return TreeView1->currentItem() == BanksRootNode; }

TBankItem* TForm1::SelectedBank() const {
  const QTreeWidgetItem* node = TreeView1->currentItem();
  if (!node || !node->parent() || node->data(0, Qt::UserRole).toInt() == tiStdClipboard)
    return nullptr;
  return banks_->BankAt(node->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(node)));
}

void TForm1::TreeView1Change() {
  // A node chosen for the user (a find hit) leaves the focus where it is, and the tool bars
  // follow the focus.
  RefreshToolButtons();
  FillGrid();  // which sets the actions too
}

void TForm1::TreeView1Enter() { UpdateBankButtons(); }
void TForm1::TreeView1Exit() { DisableToolButtons(); }

void TForm1::TreeView1KeyDown(QKeyEvent* event) {
  if (!NoModifiersOrButtons(event)) return;
  if (event->key() == Qt::Key_F3)
    RunCommand("Bankinformation1");
  else if (event->key() == Qt::Key_Delete)
    RunCommand("Deletebank1");
}

// Every desktop selects what is under the pointer before its pop-up opens: the commands act on
// that node. On empty space the pop-up serves the current selection.
void TForm1::TreeView1ContextPopup(const QPoint& pos) {
  if (QTreeWidgetItem* node = TreeView1->itemAt(pos)) TreeView1->setCurrentItem(node);
  menus_[miBankPopup]->popup(TreeView1->viewport()->mapToGlobal(pos));
}

void TForm1::TreeView1DblClick() { RunCommand("Renamebank1"); }

TAllowedBankCommands TForm1::AllowedBankCommands() const {
  const TBankItem* bank = SelectedBank();
  bool capturing = false;
  for (int slot = 0; slot < MaxClips && bank; ++slot)
    capturing = capturing || IsCapturing(bank, slot);
  return BankCommands(bank, IsBanksRootSelected(), capturing);
}

void TForm1::UpdateBankButtons() {
  ToolBar2->hide();
  ToolBar1->show();
  const QTreeWidgetItem* node = TreeView1->currentItem();
  if (!node || IsStdClipboardSelected()) {
    DisableToolButtons();
    return;
  }
  const TAllowedBankCommands allowed = AllowedBankCommands();
  for (QToolButton* button : {TBNewLocal, TBNewShared, TBNewLinked})
    button->setEnabled(allowed.Create);
  TBDeleteBank->setEnabled(allowed.Delete);
  TBClearBank->setEnabled(allowed.Clear);
  TBLockBank->setEnabled(allowed.Lock);
}

void TForm1::RefreshToolButtons() {
  // The window's focus control, even while a dialog of a command is still up.
  QWidget* focused = focusWidget();
  if (focused == TreeView1)
    UpdateBankButtons();
  else if (focused == ClipGrid || focused == Memo1 || focused == RichEdit1)
    UpdateClipButtons();
}

void TForm1::DisableToolButtons() {
  QToolBar* visible = ToolBar1->isVisibleTo(CoolBar1) ? ToolBar1 : ToolBar2;
  for (QToolButton* button : visible->findChildren<QToolButton*>()) {
    // Only our own buttons: the bar's extension button is not one of them.
    if (button->objectName() != "qt_toolbar_ext_button") button->setEnabled(false);
  }
}

}  // namespace kestrix
