// Moving a bank to another place in the list by dragging its node in the tree, and copying a
// clipboard into another bank by dragging its row onto that bank's node.
#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include "window/BankTreeWidget.h"
#include "window/Form1.h"
#include "window/StringGrid.h"
#include "store/CommandRules.h"

namespace kestrix {

namespace {
bool IsBankNode(const QTreeWidgetItem* node) {
  if (!node) return false;
  const int image = node->data(0, Qt::UserRole).toInt();
  return node->parent() && (image == tiLocal || image == tiNetwork || image == tiLinked);
}
}  // namespace

bool TForm1::TreeView1DragOver(QObject* source, QTreeWidgetItem* target) {
  if (source == ClipGrid) {
    if (!IsBankNode(target)) return false;
    return ClipDrop(SelectedBank(), CurrentSlot(),
                    banks_->BankAt(BanksRootNode->indexOfChild(target)), CaptureState())
        .Copy;
  }
  return source == TreeView1 && IsBankNode(target) && IsBankNode(TreeView1->currentItem());
}

void TForm1::TreeView1DragDrop(QObject* source, QTreeWidgetItem* target,
                               Qt::KeyboardModifiers modifiers) {
  if (source == ClipGrid) {
    if (TreeView1DragOver(source, target) && clipDropped_) {
      clipDropped_(*banks_->BankAt(BanksRootNode->indexOfChild(target)),
                   modifiers.testFlag(Qt::ShiftModifier));
      SaveChanges();
    }
    return;
  }
  QTreeWidgetItem* dragged = TreeView1->currentItem();
  if (!TreeView1DragOver(source, target) || target == dragged) return;
  const int a = BanksRootNode->indexOfChild(dragged);
  const int b = BanksRootNode->indexOfChild(target);
  banks_->MoveBank(a, b);
  // Upward the bank lands before its target, downward after it.
  {
    // The node changes place, not the selection: no refresh while it is out of the tree.
    const QSignalBlocker quiet(TreeView1);
    BanksRootNode->takeChild(a);
    BanksRootNode->insertChild(b, dragged);
  }
  TreeView1->setCurrentItem(dragged);
  SaveChanges();
}

}  // namespace kestrix
