#pragma once
// The task runner of a Qt thread: outcomes and reports are queued to the event loop of the thread
// that made it. Its workers are cancelled and joined when it goes, and at the latest when the
// application is about to quit, so that no reading outlives the program's end.
#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/TaskRunner.h"

namespace kestrix {

// Where workers leave functions for the thread that made it. The functions wait in a queue under
// a lock both threads take, and one event per function wakes the receiving thread: what a worker
// hands over is never shared through the toolkit's own reference counts, so a function's captures
// are made, run and destroyed in an order the lock states. One function runs per event, so a
// function that opens a dialog does not let later ones overtake earlier ones.
class TTaskInbox : public QObject {
 public:
  void Post(std::function<void()> f);

 protected:
  bool event(QEvent* event) override;

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

// Made before the runner and gone after it: functions still queued to it are dropped with it.
struct TTaskReceiver {
  std::unique_ptr<TTaskInbox> Receiver = std::make_unique<TTaskInbox>();
};

class TQtTaskRunner : private TTaskReceiver, public TTaskRunner {
 public:
  TQtTaskRunner();
  ~TQtTaskRunner() override;
};

}  // namespace kestrix
