#pragma once
// A string grid over QTableWidget, addressed the way the window's logic reads it: row 0 is the
// fixed header row, rows 1 ... RowCount()-1 are the data rows; Cell(col, row) is one cell's text.
// The grid asks `SelectCell` before its current cell moves, and reports keys, mouse presses,
// double-clicks and moves of its current cell to the window before acting on them itself.
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <functional>

namespace kestrix {

// False for the focus a control loses to another window or a menu: Enter and Exit events are
// about moves between the controls of one window.
bool MovesFocusInsideWindow(const QFocusEvent& event);

class TStringGrid : public QTableWidget {
  Q_OBJECT
 public:
  explicit TStringGrid(int colCount, QWidget* parent = nullptr);

  QString Cell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);
  int RowCount() const { return rowCount() + 1; }
  // At least 2: the header row and one row. A data row is always current: the first one when
  // none was.
  void SetRowCount(int rows);
  // The current row: 0 when no data row is current.
  int Row() const;
  void SetRow(int row);
  int ColWidth(int col) const { return columnWidth(col); }
  void SetColWidth(int col, int width) { setColumnWidth(col, width); }
  // The grid row under a point of the viewport (0 for none or the header), and its column.
  int RowAt(const QPoint& viewportPos) const;
  int ColAt(const QPoint& viewportPos) const;
  // Cell rectangle in viewport coordinates (data rows only).
  QRect CellRect(int col, int row) const;
  // The pointer's position in grid coordinates: x counted from the grid's left edge.
  QPoint PointerPos() const;
  // Whole rows are selected, column 0 stays the current column and the grid scrolls only
  // vertically: a list of records rather than a sheet of cells.
  void SetRowSelect();
  // Ends an in-place edit that is still open, keeping what was typed.
  void CommitEdit();
  // With nothing to list, the one data row the grid keeps is no record: it is drawn without
  // cells or highlight, as a line that says what to do (`hint`, may be empty). SetRowCount
  // ends it.
  void ShowNothingListed(const QString& hint);
  bool NothingListed() const { return nothingListed_; }
  QString NothingListedHint() const { return hint_; }

  std::function<bool(int col, int row)> SelectCell;
  std::function<void(QKeyEvent*)> KeyDown;      // before the grid acts on the key
  std::function<void(QMouseEvent*)> MouseDown;  // before the grid moves its cell
  std::function<void()> DblClick;
  std::function<void()> Click;  // after every move of the current cell
  std::function<void(QPainter*, int col, int row, const QRect&)>
      DrawCell;  // after the grid drew it
  std::function<void()> Enter, Exit;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool MayMoveTo(const QModelIndex& index) const;
  bool rowSelect_ = false;
  bool nothingListed_ = false;
  SelectionMode selectionModeListed_ = ExtendedSelection;
  QString hint_;
};

}  // namespace kestrix
