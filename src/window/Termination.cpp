#include "window/Termination.h"

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace kestrix {

TTermination::TTermination(std::function<void()> answerCancel, QObject* parent)
    : QObject(parent), answerCancel_(std::move(answerCancel)) {}

void TTermination::SetWindow(QWidget* window, std::function<void()> closeAtOnce) {
  window_ = window;
  closeAtOnce_ = std::move(closeAtOnce);
  if (requested_) CloseWhenNoBoxIsOpen();
}

void TTermination::Request() {
  if (!requested_) {
    requested_ = true;
    if (answerCancel_) answerCancel_();
  }
  // Innermost first does not matter: each box's own loop ends when it hides.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible() || !widget->isModal()) continue;
    if (auto* dialog = qobject_cast<QDialog*>(widget))
      dialog->reject();
    else
      widget->close();
  }
  CloseWhenNoBoxIsOpen();
}

void TTermination::CloseWhenNoBoxIsOpen() {
  if (window_) QTimer::singleShot(0, this, [this] { CloseIfNoBoxIsOpen(); });
}

void TTermination::CloseIfNoBoxIsOpen() {
  if (!window_) return;
  // Closing inside a box's own event loop would save while the command that opened the box is
  // still half done: wait until that command has returned to the main loop.
  if (QApplication::activeModalWidget() || QThread::currentThread()->loopLevel() > 1) {
    QTimer::singleShot(10, this, [this] { CloseIfNoBoxIsOpen(); });
    return;
  }
  if (closeAtOnce_)
    closeAtOnce_();
  else
    window_->close();
}

}  // namespace kestrix
