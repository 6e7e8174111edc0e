#include "launcher/MenuWindow.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "launcher/FilterMenu.h"

namespace kestrix {

namespace {

// The access key of an item's text: the character after a single "&".
QChar AccessKey(const QString& text) {
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return text[i + 1].toLower();
    ++i;
  }
  return {};
}

QString Shown(QString text) {
  text.replace("&&", QString(QChar(0xE000)));
  text.remove('&');
  text.replace(QChar(0xE000), '&');
  return text;
}

class TMenuWindow : public QDialog {
 public:
  explicit TMenuWindow(QMenu& menu) : menu_(menu), filter_(dynamic_cast<TFilterMenu*>(&menu)) {
    setObjectName(MenuWindowName);
    setWindowTitle(QStringLiteral("Kestrix"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    list_ = new QListWidget(this);
    list_->setFocusPolicy(Qt::NoFocus);  // every key comes to the window first
    layout->addWidget(list_);
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { Take(static_cast<int>(list_->row(item))); });
    Fill();
  }
  QAction* Chosen() const { return chosen_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool plain =
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const QString text = event->text();
    switch (event->key()) {
      case Qt::Key_Escape: reject(); return;
      case Qt::Key_Return:
      case Qt::Key_Enter: Take(list_->currentRow()); return;
      case Qt::Key_Up: Move(-1); return;
      case Qt::Key_Down: Move(1); return;
      case Qt::Key_Backspace:
        if (filter_) {
          QCoreApplication::sendEvent(filter_, event);
          Fill();
        }
        return;
      default: break;
    }
    if (!plain || text.size() != 1 || !text[0].isPrint()) return;
    // The paste and copy menus narrow their list by letters typed; digits stay access keys.
    if (filter_ && !text[0].isDigit()) {
      if (!(text[0].isSpace() && filter_->Filter().isEmpty())) {
        QCoreApplication::sendEvent(filter_, event);
        Fill();
      }
      return;
    }
    for (int row = 0; row < static_cast<int>(actions_.size()); ++row)
      if (AccessKey(actions_[static_cast<std::size_t>(row)]->text()) == text[0].toLower())
        return Take(row);
  }
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = geometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
    activateWindow();
  }

 private:
  // Lists the menu's items as they are now (the filter menu fills itself anew as it is typed to).
  void Fill() {
    list_->clear();
    actions_.clear();
    QAction* marked = menu_.activeAction();
    for (QAction* action : menu_.actions()) {
      if (action->isSeparator() || !action->isVisible()) continue;
      auto* item = new QListWidgetItem(Shown(action->text()), list_);
      if (action->isCheckable() && action->isChecked()) item->setText("\u2022 " + item->text());
      if (!action->isEnabled()) item->setFlags(Qt::NoItemFlags);
      actions_.push_back(action);
      if (action == marked || (!marked && action->isEnabled() && list_->currentRow() < 0))
        list_->setCurrentItem(item);
    }
    if (list_->currentRow() < 0) Move(1);
    list_->setMinimumWidth(list_->sizeHintForColumn(0) + 24);
    list_->setMinimumHeight(
        std::min(600, list_->sizeHintForRow(0) * static_cast<int>(actions_.size()) + 8));
    // A fixed size is the hint by which tiling compositors float a window: the menu then sits
    // small in the middle instead of taking a tile from the program it pastes into.
    setFixedSize(sizeHint());
  }
  void Move(int step) {
    const int count = static_cast<int>(actions_.size());
    for (int row = list_->currentRow() + step; row >= 0 && row < count; row += step) {
      if (actions_[static_cast<std::size_t>(row)]->isEnabled()) {
        list_->setCurrentRow(row);
        return;
      }
    }
  }
  void Take(int row) {
    if (row < 0 || row >= static_cast<int>(actions_.size())) return;
    QAction* action = actions_[static_cast<std::size_t>(row)];
    if (!action->isEnabled()) return;
    chosen_ = action;
    accept();
  }

  QMenu& menu_;
  TFilterMenu* filter_;
  QListWidget* list_ = nullptr;
  std::vector<QAction*> actions_;
  QAction* chosen_ = nullptr;
};

}  // namespace

QAction* ChooseInWindow(QMenu& menu) {
  TMenuWindow window(menu);
  window.exec();
  return window.Chosen();
}

}  // namespace kestrix
