#include "platform/linux/ClipboardWatchers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace kestrix {

TClipboardWatcherBase::~TClipboardWatcherBase() = default;

TWindowId TClipboardWatcherBase::Join(TWindowId, std::function<void()> onDrawClipboard) {
  Leave(0, 0);
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  auto callback = std::make_shared<std::function<void()>>(std::move(onDrawClipboard));
  Listen([callback] { (*callback)(); });
  alive_ = std::make_shared<bool>(true);
  std::weak_ptr<bool> alive = alive_;
  QTimer::singleShot(0, QGuiApplication::clipboard(), [alive, callback] {
    if (alive.lock()) (*callback)();
  });
  return 0;
}

void TClipboardWatcherBase::Leave(TWindowId, TWindowId) {
  StopListening();
  alive_.reset();
}

void TToolkitClipboardWatcher::Listen(TNotice notice) {
  connection_ =
      QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, std::move(notice));
}

void TToolkitClipboardWatcher::StopListening() {
  if (connection_) QObject::disconnect(connection_);
  connection_ = {};
}

void TListeningClipboardWatcher::Listen(TNotice notice) {
  changes_ = std::make_unique<TClipboardChangeThread>(source_, std::move(notice));
}

}  // namespace kestrix
