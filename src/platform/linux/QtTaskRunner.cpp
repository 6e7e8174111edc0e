#include "platform/linux/QtTaskRunner.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kestrix {

TQtTaskRunner::TQtTaskRunner()
    : TTaskRunner([receiver = Receiver.get()](std::function<void()> f) {
        QMetaObject::invokeMethod(receiver, std::move(f), Qt::QueuedConnection);
      }) {
  if (QCoreApplication* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, Receiver.get(), [this] { Shutdown(); });
}

TQtTaskRunner::~TQtTaskRunner() { Shutdown(); }

}  // namespace kestrix
