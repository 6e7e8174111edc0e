#include "platform/linux/QtTaskRunner.h"

#include <QCoreApplication>
#include <QEvent>

namespace kestrix {

namespace {
const QEvent::Type TaskFunctionEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}  // namespace

void TTaskInbox::Post(std::function<void()> f) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(f));
  }
  QCoreApplication::postEvent(this, new QEvent(TaskFunctionEvent));
}

bool TTaskInbox::event(QEvent* event) {
  if (event->type() != TaskFunctionEvent) return QObject::event(event);
  std::function<void()> next;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return true;
    next = std::move(queue_.front());
    queue_.pop_front();
  }
  next();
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
