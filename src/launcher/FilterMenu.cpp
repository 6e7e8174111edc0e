#include "launcher/FilterMenu.h"

#include <QKeyEvent>

namespace kestrix {

void AddMenuRows(QMenu& menu, const std::vector<TMenuRow>& rows) {
  for (const TMenuRow& row : rows) {
    QAction* action = menu.addAction(QString::fromStdString(row.Text));
    action->setData(row.Index);
    action->setEnabled(row.Enabled);
    if (row.Checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
  }
}

TFilterMenu::TFilterMenu(TRowsFor rowsFor, QString emptyText)
    : rowsFor_(std::move(rowsFor)), emptyText_(std::move(emptyText)) {
  Fill();
}

void TFilterMenu::Fill() {
  clear();
  const std::vector<TMenuRow> rows = rowsFor_(filter_.toStdString());
  if (!filter_.isEmpty()) {
    // What was typed heads the menu, so that the user sees why rows are missing.
    addAction(QString::fromStdString(MenuSafe("Find: " + filter_.toStdString())))
        ->setEnabled(false);
    addSeparator();
  }
  AddMenuRows(*this, rows);
  if (rows.empty())
    addAction(filter_.isEmpty() ? emptyText_ : QString("(nothing found)"))->setEnabled(false);
  // The first row that can be chosen is the one Enter takes.
  for (QAction* action : actions()) {
    if (action->isEnabled() && !action->isSeparator()) {
      setActiveAction(action);
      break;
    }
  }
  if (isVisible()) adjustSize();
}

void TFilterMenu::keyPressEvent(QKeyEvent* event) {
  const bool plain =
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  const QString text = event->text();
  if (plain && event->key() == Qt::Key_Backspace && !filter_.isEmpty()) {
    filter_.chop(1);
    Fill();
    return;
  }
  // Digits are the items' access keys, and a blank before anything typed moves nothing: both
  // stay the menu's.
  if (plain && text.size() == 1 && text[0].isPrint() && !text[0].isDigit() &&
      !(text[0].isSpace() && filter_.isEmpty())) {
    filter_ += text;
    Fill();
    return;
  }
  QMenu::keyPressEvent(event);
}

}  // namespace kestrix
