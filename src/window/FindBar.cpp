#include "window/FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kestrix {

TFindBar::TFindBar(QWidget* parent) : QWidget(parent) {
  setObjectName("FindBar");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  auto* caption = new QLabel("Find:", this);
  FindEdit = new QLineEdit(this);
  FindEdit->setObjectName("FindEdit");
  FindEdit->setClearButtonEnabled(true);
  caption->setBuddy(FindEdit);
  FindNext = new QPushButton("Next", this);
  FindNext->setObjectName("FindNext");
  FindPrevious = new QPushButton("Previous", this);
  FindPrevious->setObjectName("FindPrevious");
  FindCount = new QLabel(this);
  FindCount->setObjectName("FindCount");
  // Buttons that do not take the focus: the text field keeps it while the user steps through.
  for (QPushButton* button : {FindNext, FindPrevious}) button->setFocusPolicy(Qt::NoFocus);
  row->addWidget(caption);
  row->addWidget(FindEdit, 1);
  row->addWidget(FindNext);
  row->addWidget(FindPrevious);
  row->addWidget(FindCount, 1);

  connect(FindEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (TextChanged) TextChanged(text);
  });
  connect(FindNext, &QPushButton::clicked, this, [this] {
    if (Next) Next();
  });
  connect(FindPrevious, &QPushButton::clicked, this, [this] {
    if (Previous) Previous();
  });
  FindEdit->installEventFilter(this);
  hide();
}

QString TFindBar::Text() const { return FindEdit->text(); }

void TFindBar::Open() {
  show();
  FindEdit->setFocus(Qt::ShortcutFocusReason);
  FindEdit->selectAll();
}

void TFindBar::Close() {
  if (isHidden()) return;
  hide();
  if (Closed) Closed();
}

void TFindBar::SetCount(const QString& text) { FindCount->setText(text); }

void TFindBar::StepKeysAlsoOn(QWidget* control) { control->installEventFilter(this); }

bool TFindBar::eventFilter(QObject* watched, QEvent* event) {
  // F3 and Shift+F3 step through the matches only where the user searches: the field and the
  // controls that show the matches. Elsewhere F3 keeps its own meaning (a bank's information).
  if (event->type() == QEvent::KeyPress && isVisible()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_F3 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
      (mods == Qt::ShiftModifier ? FindPrevious : FindNext)->click();
      return true;
    }
  }
  if (watched == FindEdit && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    switch (key->key()) {
      case Qt::Key_Escape: Close(); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter: (shift ? FindPrevious : FindNext)->click(); return true;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kestrix
