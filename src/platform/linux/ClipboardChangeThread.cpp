#include "platform/linux/ClipboardChangeThread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/linux/X11SelectionWatch.h"
#include "platform/wayland/DataControlClient.h"

namespace kestrix {

namespace {
// Without a stop event, how often the listener looks whether it should stop.
constexpr int StopCheckMs = 100;

// Waits until `descriptor` or the stop event is readable; false once stopping (or on an error).
bool WaitFor(int descriptor, int stopEvent) {
  pollfd waits[2] = {{descriptor, POLLIN, 0}, {stopEvent, POLLIN, 0}};
  int ready;
  do ready = ::poll(waits, 2, stopEvent < 0 ? StopCheckMs : -1);
  while (ready < 0 && errno == EINTR);
  return ready >= 0 && waits[1].revents == 0 &&
         (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}
}  // namespace

TClipboardChangeThread::TClipboardChangeThread(TSource source, std::function<void()> changed)
    : changed_(std::move(changed)), stopEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  thread_ = std::thread([this, source] { Listen(source); });
}

TClipboardChangeThread::~TClipboardChangeThread() {
  stop_ = true;
  const std::uint64_t one = 1;
  if (stopEvent_ >= 0) [[maybe_unused]]
    const ssize_t written = ::write(stopEvent_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  if (stopEvent_ >= 0) ::close(stopEvent_);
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
    while (!stop_ && client.Dispatch(0) && WaitFor(client.Descriptor(), stopEvent_)) {
    }
    return;
  }
  TX11SelectionWatch watch;
  if (!watch.Available()) return;
  do {
    if (watch.WaitForNewOwner(0)) Post();
  } while (!stop_ && WaitFor(watch.Descriptor(), stopEvent_));
}

}  // namespace kestrix
