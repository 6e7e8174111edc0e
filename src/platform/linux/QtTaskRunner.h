#pragma once
// The task runner of a Qt thread: outcomes and reports are queued to the event loop of the thread
// that made it. Its workers are cancelled and joined when it goes, and at the latest when the
// application is about to quit, so that no reading outlives the program's end.
#include <QObject>

#include <memory>

#include "platform/TaskRunner.h"

namespace kestrix {

// Made before the runner and gone after it: functions still queued to it are dropped with it.
struct TTaskReceiver {
  std::unique_ptr<QObject> Receiver = std::make_unique<QObject>();
};

class TQtTaskRunner : private TTaskReceiver, public TTaskRunner {
 public:
  TQtTaskRunner();
  ~TQtTaskRunner() override;
};

}  // namespace kestrix
