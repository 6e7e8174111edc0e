#include "platform/linux/ClipboardChangeThread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/linux/X11SelectionWatch.h"
#include "platform/wayland/DataControlClient.h"

namespace kestrix {

namespace {
// How often the listener looks whether it should stop: the longest a window's close waits.
constexpr int StopCheckMs = 100;
}  // namespace

TClipboardChangeThread::TClipboardChangeThread(TSource source, std::function<void()> changed)
    : changed_(std::move(changed)) {
  thread_ = std::thread([this, source] { Listen(source); });
}

TClipboardChangeThread::~TClipboardChangeThread() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  alive_.reset();
}

void TClipboardChangeThread::Post() {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return;
  std::weak_ptr<bool> alive = alive_;
  std::function<void()> changed = changed_;
  QMetaObject::invokeMethod(
      application,
      [alive, changed] {
        if (alive.lock()) changed();
      },
      Qt::QueuedConnection);
}

void TClipboardChangeThread::Listen(TSource source) {
  if (source == TSource::DataControl) {
    TDataControlClient client;
    if (client.Kind() == TDataControlKind::None) return;
    client.OnSelectionChanged([this](const TSelectionChange&) { Post(); });
    while (!stop_ && client.Dispatch(StopCheckMs)) {
    }
    return;
  }
  TX11SelectionWatch watch;
  if (!watch.Available()) return;
  while (!stop_)
    if (watch.WaitForNewOwner(StopCheckMs)) Post();
}

}  // namespace kestrix
