// The clipboard grid: filling, drawing the lock column, the current clipboard, its events, and
// the enabling of the clipboard tool bar and the clipboard menus.
#include <QTimer>
#include <QDate>
#include <QKeyEvent>
#include <QStyle>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "store/CommandRules.h"
#include "base/FieldText.h"
#include "window/BankTreeWidget.h"
#include "window/Form1.h"
#include "window/StringGrid.h"
#include "window/TextMemo.h"

namespace kestrix {

namespace {
QString FromStored(const std::string& bytes) {
  return QString::fromStdString(DecodeStoredText(bytes));
}

QString DateText(TDateTime value) {
  const TLocalTime t = DecodeDateTime(value);
  return QLocale().toString(QDate(t.Year, t.Month, t.Day), QLocale::ShortFormat);
}
}  // namespace

QString TForm1::FormatSize(std::uint32_t size) {
  if (size <= 99999) return QString("%1 bytes").arg(size);
  if (size <= 102398976) return QString("%1 Kb").arg(size / 1024);
  return QString("%1 Mb").arg(size / 1048576);
}

QString TForm1::TypeText(const TClipSlot& slot) { return ClipTypeText(slot); }

void TForm1::FitColumnsToFont() {
  // The widest texts each column shows: its header, every type, the longest size and a date of
  // two-digit day in every month, in the fonts the grid really uses.
  QStringList widest[GridLayoutColumns];
  for (int c = 0; c < GridLayoutColumns; ++c) widest[c] << ClipGrid->Cell(c, 0);
  for (std::uint8_t type : {ctText, ctGraphics, ctHTML, ctRTF, ctData}) {
    TClipSlot slot;
    slot.Size = 1;
    slot.ClipType = type;
    widest[2] << TypeText(slot);
  }
  widest[2] << "empty";
  widest[3] << FormatSize(99999) << FormatSize(102398976) << FormatSize(0xFFFFFFFFu);
  for (int month = 1; month <= 12; ++month)
    widest[4] << QLocale().toString(QDate(2000 + month + 10, month, 28), QLocale::ShortFormat);
  const QFontMetrics cells = ClipGrid->fontMetrics(),
                     header = ClipGrid->horizontalHeader()->fontMetrics();
  // What a cell and a header section add around their text.
  const int cellMargin =
      2 * (ClipGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ClipGrid) + 1) + 4;
  const int headerMargin =
      2 * ClipGrid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, ClipGrid) + 4;
  for (int c = 0; c < GridLayoutColumns; ++c) {
    int width = ClipGrid->ColWidth(c);
    for (int i = 0; i < widest[c].size(); ++i) {
      const bool isHeader = i == 0;
      width = std::max(width, (isHeader ? header : cells).horizontalAdvance(widest[c][i]) +
                                  (isHeader ? headerMargin : cellMargin));
    }
    ClipGrid->SetColWidth(c, width);
  }
}

void TForm1::ClearGrid() {
  ClipGrid->SetRowCount(2);
  for (int c = 0; c < gcColumnCount; ++c) ClipGrid->SetCell(c, 1, "");
}

void TForm1::FillGrid() {
  TBankItem* bank = SelectedBank();
  if (!bank) {
    filling_ = true;
    ClearGrid();
    filling_ = false;
    UpdateViewer();
    RefreshToolButtons();
    UpdateActions();
    return;
  }
  WatchBankFolder(*bank);
  // A clipboard a capture is filling shows its row at once: "Reading..." in a new one too.
  auto listed = [this, bank](int i) {
    return bank->Slots[i].Size != 0 || !FieldText(bank->Header.Clips[i].Name).empty() ||
           IsCapturing(bank, i);
  };
  int n = 0;
  for (int i = 0; i < MaxClips; ++i) n += listed(i);
  filling_ = true;
  ClipGrid->SetRowCount(n == 0 ? 2 : n + 1);
  for (int c = 0; c < gcColumnCount; ++c) ClipGrid->SetCell(c, 1, "");
  filling_ = false;

  int row = 0;
  for (int i = 0; i < MaxClips; ++i) {
    if (!listed(i)) continue;
    ++row;
    const TClipSlot& slot = bank->Slots[i];
    ClipGrid->SetCell(0, row, QString::fromStdString(bank->ClipName(i)));
    ClipGrid->SetCell(1, row, "");
    ClipGrid->SetCell(2, row, TypeText(slot));
    ClipGrid->SetCell(gcLockMark, row, bank->IsLocked(i) ? "l" : "");
    ClipGrid->SetCell(gcNumber, row, QString(QChar('0' + i)));
    if (slot.Size != 0) {
      ClipGrid->SetCell(3, row, FormatSize(static_cast<std::uint32_t>(slot.Size)));
      ClipGrid->SetCell(4, row, DateText(slot.Date));
    } else {
      for (int c = 3; c <= 4; ++c) ClipGrid->SetCell(c, row, "");
    }
    ClipGrid->SetCell(gcDescription, row, DescriptionText(*bank, i));
  }
  UpdateViewer();
  RefreshToolButtons();
  UpdateActions();
}

void TForm1::UpdateLockColumn() {
  const TBankItem* bank = SelectedBank();
  if (!bank) return;
  for (int row = 1; row < ClipGrid->RowCount(); ++row) {
    const QString digit = ClipGrid->Cell(gcNumber, row);
    if (ClipGrid->Cell(0, row).isEmpty() || digit.isEmpty()) continue;
    ClipGrid->SetCell(gcLockMark, row, bank->IsLocked(digit.toInt()) ? "l" : "");
  }
  ClipGrid->viewport()->update();
}

int TForm1::CurrentSlot() const {
  if (!SelectedBank()) return -1;
  const int row = ClipGrid->Row();
  if (row == 0 || ClipGrid->Cell(0, row).isEmpty()) return -1;
  const QString digit = ClipGrid->Cell(gcNumber, row);
  return digit.isEmpty() ? -1 : digit.toInt();
}

void TForm1::RefreshClip() {
  if (filling_) return;
  UpdateViewer();
  UpdateClipButtons();
  UpdateActions();
}

QString TForm1::DescriptionText(const TBankItem& bank, int slot) const {
  if (IsCapturing(&bank, slot)) return "Reading...";
  if (IsLoadingContents(&bank, slot)) return "Loading...";
  const TClipSlot& clip = bank.Slots[slot];
  return clip.Size != 0 ? FromStored(FieldText(clip.Description)) : QString();
}

void TForm1::RefreshRowDescription(int slot) {
  const TBankItem* bank = SelectedBank();
  for (int row = 1; bank && row < ClipGrid->RowCount(); ++row) {
    if (ClipGrid->Cell(gcNumber, row) == QString(QChar('0' + slot))) {
      ClipGrid->SetCell(gcDescription, row, DescriptionText(*bank, slot));
      return;
    }
  }
}

void TForm1::ShowClipName(int slot) {
  const TBankItem* bank = SelectedBank();
  for (int row = 1; bank && row < ClipGrid->RowCount(); ++row) {
    if (ClipGrid->Cell(gcNumber, row) == QString(QChar('0' + slot)))
      ClipGrid->SetCell(gcName, row, QString::fromStdString(bank->ClipName(slot)));
  }
}

void TForm1::FocusClip(int slot) {
  if (slot >= 0) SelectClipRow(slot);
  ClipGrid->setFocus();
  UpdateClipButtons();
  UpdateActions();
}

void TForm1::SelectClipRow(int slot) {
  for (int row = 1; row < ClipGrid->RowCount(); ++row) {
    if (ClipGrid->Cell(gcNumber, row) == QString(QChar('0' + slot))) {
      ClipGrid->SetRow(row);
      break;
    }
  }
}

void TForm1::ClipGridDrawCell(QPainter* painter, int col, int row, const QRect& rect) {
  if (col != 1 || ClipGrid->Cell(0, row).isEmpty()) return;
  const int image = ClipGrid->Cell(gcLockMark, row).isEmpty() ? tiUnlocked : tiLocked;
  // The right edge is inclusive, as the cell rectangle's right() is.
  const int left = (rect.left() + rect.right() + 1) / 2 - 8;
  painter->drawPixmap(left, rect.top(), TreeImage(image).pixmap(16, 16));
}

bool TForm1::ClipGridSelectCell(int, int) { return selectAllowed_; }

void TForm1::ClipGridClick() {
  selectAllowed_ = false;
  RefreshClip();
  selectAllowed_ = true;
  lastClickedRow_ = ClipGrid->Row();
}

void TForm1::ClipGridEnter() { UpdateClipButtons(); }
void TForm1::ClipGridExit() { DisableToolButtons(); }

void TForm1::ClipGridKeyDown(QKeyEvent* event) {
  // The clipboard keys belong to the commands (the actions' shortcuts): one that reaches the
  // grid found its command disabled, and the grid must not copy the row's name instead.
  if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Paste) ||
      event->keyCombination() ==
          QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V)) {
    event->ignore();
    return;
  }
  selectAllowed_ = false;
  RefreshClip();
  selectAllowed_ = true;
  if (!NoModifiersOrButtons(event)) return;
  switch (event->key()) {
    case Qt::Key_F4: RunCommand("Editcontents1"); break;
    case Qt::Key_Delete: RunCommand("Clearclipboard1"); break;
    case Qt::Key_Space: RunCommand("Lockclipboard1"); break;
    default: break;
  }
}

namespace {
// True when x (grid coordinates) lies on the lock column: from w0 + 1 to w0 + 1 + w1, counted
// from the left edge of the grid's contents, wherever they are scrolled to.
bool OnLockColumn(const TStringGrid& grid, int x) {
  const int w0 = grid.ColWidth(0), w1 = grid.ColWidth(1);
  const int contentX = x - grid.columnViewportPosition(0);
  return contentX >= w0 + 1 && contentX <= w0 + 1 + w1;
}
}  // namespace

void TForm1::ClipGridMouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint viewportPos = event->position().toPoint();
  const int row = ClipGrid->RowAt(viewportPos);
  const int x = ClipGrid->viewport()->mapTo(ClipGrid, viewportPos).x();
  if (row == lastClickedRow_ && OnLockColumn(*ClipGrid, x)) RunCommand("Lockclipboard1");
}

// The row under the pointer becomes current before the pop-up opens, so its commands act on it;
// on empty space the pop-up serves the current row.
void TForm1::ClipGridContextPopup(const QPoint& pos) {
  const int row = ClipGrid->RowAt(pos);
  if (row > 0 && row != ClipGrid->Row() && !ClipGrid->Cell(gcName, row).isEmpty()) {
    ClipGrid->SetRow(row);
    RefreshClip();
  }
  menus_[miClipPopup]->popup(ClipGrid->viewport()->mapToGlobal(pos));
}

// The editor's wait starts once the double click's own events (the button's release) are done
// with, so the grid never waits with a button it believes held.
void TForm1::ClipGridDblClick() {
  if (OnLockColumn(*ClipGrid, ClipGrid->PointerPos().x())) return;
  QTimer::singleShot(0, this, [this] { RunCommand("Editwithdefaulteditor1"); });
}

bool TForm1::CaptureRunning() const { return captureStatus_ && captureStatus_->Running(); }

bool TForm1::IsCapturing(const TBankItem* bank, int slot) const {
  return captureStatus_ && captureStatus_->IsCapturing(bank, slot);
}

TCaptureInProgress TForm1::CaptureState() const {
  return {CaptureRunning(), IsCapturing(SelectedBank(), CurrentSlot())};
}

TAllowedClipCommands TForm1::AllowedClipCommands() const {
  return ClipCommands(SelectedBank(), CurrentSlot(), CaptureState());
}

void TForm1::UpdateClipButtons() {
  if (ClipGrid->hasFocus()) {
    ToolBar1->hide();
    ToolBar2->show();
    // Without a current clipboard the rules leave only a paste, into a new one.
    const TAllowedClipCommands allowed = AllowedClipCommands();
    TBCopyClip->setEnabled(allowed.Copy);
    TBPasteClip->setEnabled(allowed.Paste);
    TBClearClip->setEnabled(allowed.Clear);
    TBLockClip->setEnabled(allowed.Lock);
    TBRenameClip->setEnabled(allowed.Rename);
    TBEditContents->setEnabled(allowed.Edit);
    TBStartText->setEnabled(true);
  } else if (Memo1->hasFocus() || RichEdit1->hasFocus()) {
    ToolBar1->hide();
    ToolBar2->show();
    DisableToolButtons();
    TBEditContents->setEnabled(AllowedClipCommands().EditViewed);
  }
}

void TForm1::Memo1Enter() { UpdateClipButtons(); }
void TForm1::Memo1Exit() { DisableToolButtons(); }
void TForm1::RichEdit1Enter() { UpdateClipButtons(); }
void TForm1::RichEdit1Exit() { DisableToolButtons(); }

void TForm1::Memo1KeyDown(QKeyEvent* event) {
  if (event->key() == Qt::Key_F4 && NoModifiersOrButtons(event)) RunCommand("Editcontents1");
}

void TForm1::RichEdit1KeyDown(QKeyEvent* event) {
  if (event->key() == Qt::Key_F4 && NoModifiersOrButtons(event)) RunCommand("Editcontents1");
}

}  // namespace kestrix
