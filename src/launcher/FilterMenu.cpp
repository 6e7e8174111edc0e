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
  // A filter lists no more rows than none does, but heads them with two lines of its own: room
  // for those now, so that no action is ever added to the open pop-up either.
  for (int i = 0; i < 2; ++i) addAction(QString())->setVisible(false);
}

namespace {

// One line of the menu as it is to show.
struct TMenuLine {
  QString Text;
  int Index = -1;
  bool Enabled = false;
  bool Checked = false;
  bool Separator = false;
};

}  // namespace

void TFilterMenu::Fill() {
  std::vector<TMenuLine> lines;
  const std::vector<TMenuRow> rows = rowsFor_(filter_.toStdString());
  if (!filter_.isEmpty()) {
    // What was typed heads the menu, so that the user sees why rows are missing.
    lines.push_back({QString::fromStdString(MenuSafe("Find: " + filter_.toStdString()))});
    lines.push_back({{}, -1, false, false, true});
  }
  for (const TMenuRow& row : rows)
    lines.push_back({QString::fromStdString(row.Text), row.Index, row.Enabled, row.Checked});
  if (rows.empty()) lines.push_back({filter_.isEmpty() ? emptyText_ : QString("(nothing found)")});

  // The actions are changed in place and hidden when not needed, never removed: on X11, taking
  // actions out of the open pop-up makes the application lose its activation, and the pop-up
  // closes on the letter just typed, which the program underneath then gets.
  const QList<QAction*> existing = actions();
  QAction* first = nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TMenuLine& line = lines[i];
    QAction* action = static_cast<qsizetype>(i) < existing.size()
                          ? existing[static_cast<qsizetype>(i)]
                          : addAction(QString());
    action->setSeparator(line.Separator);
    action->setText(line.Text);
    action->setData(line.Separator ? QVariant() : QVariant(line.Index));
    action->setEnabled(line.Enabled);
    action->setCheckable(line.Checked);
    action->setChecked(line.Checked);
    action->setVisible(true);
    if (!first && line.Enabled && !line.Separator) first = action;
  }
  for (qsizetype i = static_cast<qsizetype>(lines.size()); i < existing.size(); ++i)
    existing[i]->setVisible(false);
  // The first row that can be chosen is the one Enter takes.
  if (first) setActiveAction(first);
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
