#include "window/StringGrid.h"

#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

namespace kestrix {

bool MovesFocusInsideWindow(const QFocusEvent& event) {
  // A dialog or a menu that takes the focus for a while leaves the control that had it as it
  // was; it is no move to another control of the window.
  return event.gotFocus() ||
         (event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason);
}

namespace {
// Draws a cell the grid's own way, then lets the window draw over it.
class TDrawCellDelegate : public QStyledItemDelegate {
 public:
  explicit TDrawCellDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (grid_->NothingListed() && index.row() == 0) return;  // the grid draws its hint there
    QStyledItemDelegate::paint(painter, option, index);
    if (grid_->DrawCell) {
      painter->save();
      grid_->DrawCell(painter, index.column(), index.row() + 1, option.rect);
      painter->restore();
    }
  }

 private:
  TStringGrid* grid_;
};
}  // namespace

TStringGrid::TStringGrid(int colCount, QWidget* parent) : QTableWidget(1, colCount, parent) {
  setItemDelegate(new TDrawCellDelegate(this));
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(16);
  verticalHeader()->setMinimumSectionSize(16);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setMinimumSectionSize(8);
  setShowGrid(false);
  setWordWrap(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  for (int c = 0; c < colCount; ++c) setHorizontalHeaderItem(c, new QTableWidgetItem());
  connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int, int oldRow, int) {
    if (row != oldRow && Click) Click();
  });
}

QString TStringGrid::Cell(int col, int row) const {
  if (row == 0) {
    const QTableWidgetItem* header = horizontalHeaderItem(col);
    return header ? header->text() : QString();
  }
  const QTableWidgetItem* cell = item(row - 1, col);
  return cell ? cell->text() : QString();
}

void TStringGrid::SetCell(int col, int row, const QString& text) {
  if (row == 0) {
    horizontalHeaderItem(col)->setText(text);
    return;
  }
  if (row - 1 >= rowCount() || col >= columnCount()) return;
  QTableWidgetItem* cell = item(row - 1, col);
  if (!cell) {
    cell = new QTableWidgetItem();
    setItem(row - 1, col, cell);
  }
  cell->setText(text);
}

void TStringGrid::SetRowCount(int rows) {
  const bool wasNothingListed = nothingListed_;
  if (nothingListed_) {
    nothingListed_ = false;
    hint_.clear();
    setSelectionMode(selectionModeListed_);
    viewport()->update();
  }
  setRowCount(std::max(rows, 2) - 1);
  if (wasNothingListed && currentIndex().isValid())
    selectionModel()->select(currentIndex(),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // There is always a current row, the first one unless the grid kept another. Taking it is no
  // move of the user's, so no Click.
  if (currentRow() < 0) {
    const QSignalBlocker quiet(this);
    setCurrentCell(0, 0);
  }
}

int TStringGrid::Row() const { return currentRow() < 0 ? 0 : currentRow() + 1; }

void TStringGrid::SetRow(int row) {
  if (row >= 1 && row - 1 < rowCount()) setCurrentCell(row - 1, std::max(currentColumn(), 0));
}

int TStringGrid::RowAt(const QPoint& viewportPos) const {
  int row = rowAt(viewportPos.y());
  return row < 0 ? 0 : row + 1;
}

int TStringGrid::ColAt(const QPoint& viewportPos) const { return columnAt(viewportPos.x()); }

QRect TStringGrid::CellRect(int col, int row) const {
  return visualRect(model()->index(row - 1, col));
}

QPoint TStringGrid::PointerPos() const { return mapFromGlobal(QCursor::pos()); }

void TStringGrid::SetRowSelect() {
  rowSelect_ = true;
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Nothing may scroll it sideways: not a click on a wide cell, not the wheel, not the keys.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (value != 0) horizontalScrollBar()->setValue(0);
  });
}

void TStringGrid::CommitEdit() {
  if (state() != QAbstractItemView::EditingState) return;
  if (QWidget* editor = indexWidget(currentIndex())) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

void TStringGrid::ShowNothingListed(const QString& hint) {
  SetRowCount(2);
  nothingListed_ = true;
  hint_ = hint;
  // Nothing to select: the row keeps no highlight, however it is clicked.
  selectionModeListed_ = selectionMode();
  clearSelection();
  setSelectionMode(QAbstractItemView::NoSelection);
  viewport()->update();
}

void TStringGrid::paintEvent(QPaintEvent* event) {
  QTableWidget::paintEvent(event);
  if (!nothingListed_ || hint_.isEmpty() || rowCount() < 1) return;
  QPainter painter(viewport());
  QRect line = visualRect(model()->index(0, 0));
  line.setLeft(0);
  line.setRight(viewport()->width() - 1);
  painter.setPen(palette().color(QPalette::PlaceholderText));
  const QRect text = line.adjusted(4, 0, -4, 0);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(hint_, Qt::ElideRight, text.width()));
}

void TStringGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QTableWidget::scrollTo(rowSelect_ && index.isValid() ? model()->index(index.row(), 0) : index,
                         hint);
}

bool TStringGrid::MayMoveTo(const QModelIndex& index) const {
  return !SelectCell || SelectCell(index.column(), index.row() + 1);
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
  if (KeyDown) KeyDown(event);
  if (!event->isAccepted()) return;
  QTableWidget::keyPressEvent(event);
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
  if (MouseDown) MouseDown(event);
  // A right-click moves the row through the window's pop-up handler, before the menu opens.
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QModelIndex target = indexAt(event->position().toPoint());
  if (target.isValid() && target.row() != currentRow() && !MayMoveTo(target)) return;
  QTableWidget::mousePressEvent(event);
  if (rowSelect_ && currentIndex().isValid() && currentIndex().column() != 0)
    selectionModel()->setCurrentIndex(model()->index(currentRow(), 0),
                                      QItemSelectionModel::NoUpdate);
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableWidget::mouseDoubleClickEvent(event);
  if (DblClick) DblClick();
}

void TStringGrid::focusInEvent(QFocusEvent* event) {
  QTableWidget::focusInEvent(event);
  if (Enter) Enter();
}

void TStringGrid::focusOutEvent(QFocusEvent* event) {
  QTableWidget::focusOutEvent(event);
  if (Exit && MovesFocusInsideWindow(*event)) Exit();
}

QModelIndex TStringGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  QModelIndex next = QTableWidget::moveCursor(action, modifiers);
  if (rowSelect_ && next.isValid()) next = model()->index(next.row(), 0);
  if (next.isValid() && next.row() != currentRow() && !MayMoveTo(next)) return currentIndex();
  return next;
}

}  // namespace kestrix
