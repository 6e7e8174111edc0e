#include "platform/linux/QtTaskRunner.h"

#include <QCoreApplication>
#include <QEvent>

namespace kestrix {

namespace {
const QEvent::Type TaskFunctionEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}  // namespace

void TTaskInbox::Post(std::function<void()> f) {
  QEvent* wake = nullptr;
  {
    // The event is made under the lock too: the receiving thread reads it under the same lock,
    // so making it happens before reading it by a rule both threads keep (the toolkit's own
    // hand-over of posted events is not one a race detector can see).
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(f));
    wake = new QEvent(TaskFunctionEvent);
  }
  QCoreApplication::postEvent(this, wake);
}

bool TTaskInbox::event(QEvent* event) {
  std::function<void()> next;
  bool ours = false;
  {
    std::lock_guard lock(mutex_);
    ours = event->type() == TaskFunctionEvent;
    if (ours && !queue_.empty()) {
      next = std::move(queue_.front());
      queue_.pop_front();
    }
  }
  if (!ours) return QObject::event(event);
  if (next) next();
  return true;
}

TQtTaskRunner::TQtTaskRunner()
    : TTaskRunner(
          [receiver = Receiver.get()](std::function<void()> f) { receiver->Post(std::move(f)); }) {
  if (QCoreApplication* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, Receiver.get(), [this] { Shutdown(); });
}

TQtTaskRunner::~TQtTaskRunner() { Shutdown(); }

}  // namespace kestrix
