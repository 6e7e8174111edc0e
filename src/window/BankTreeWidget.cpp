#include "window/BankTreeWidget.h"

#include <QDropEvent>
#include <QMouseEvent>

namespace kestrix {

TBankTreeWidget::TBankTreeWidget(QWidget* parent) : QTreeWidget(parent) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  // A copy action, so the view never removes the dragged node itself: the drop moves it.
  setDefaultDropAction(Qt::CopyAction);
}

void TBankTreeWidget::dragEnterEvent(QDragEnterEvent* event) {
  // Drags of this window's own controls only: where each may drop is DragOver's to say.
  const auto* from = qobject_cast<QWidget*>(event->source());
  if (from && from->window() == window())
    event->accept();
  else
    event->ignore();
}

void TBankTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  if (DragOver && DragOver(event->source(), target)) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TBankTreeWidget::mousePressEvent(QMouseEvent* event) {
  // A right-click selects through the window's pop-up handler, which selects the node under the
  // pointer before the menu opens.
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QTreeWidget::mousePressEvent(event);
}

void TBankTreeWidget::dropEvent(QDropEvent* event) {
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  if (DragDrop) DragDrop(event->source(), target, event->modifiers());
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

}  // namespace kestrix
