#include "window/ContentsLoader.h"

namespace kestrix {

std::function<void(const std::atomic<bool>&)> TContentsLoader::BeforeReading;

TContentsLoader::TContentsLoader(TDone done, QObject* parent)
    : QObject(parent), done_(std::move(done)) {
  // A read from a folder that stopped answering never sees its cancel: it must not hold up the
  // close, and is left to end on its own.
  runner_.LeaveStuckWorkersAfter(std::chrono::milliseconds(200));
}

TContentsLoader::~TContentsLoader() { runner_.Shutdown(); }

void TContentsLoader::Start(TTarget target, const TClipSlot& slot, const TContentsLimit& limit) {
  Cancel();
  target_ = std::move(target);
  busy_ = true;
  const unsigned generation = ++generation_;
  task_ = runner_.Run<TBanks::TContentsRead>(
      [path = target_.Path, slot, limit, before = BeforeReading](TTaskControl& control) {
        if (before) before(control.CancelFlag());
        TContentsLimit cancellable = limit;
        cancellable.Cancel = &control.CancelFlag();
        return TBanks::ReadContents(path, slot, cancellable);
      },
      [this, generation](TTaskOutcome<TBanks::TContentsRead> read) {
        Finished(generation, std::move(read));
      });
}

void TContentsLoader::Cancel() {
  if (task_) task_->Cancel();
  task_.reset();
  ++generation_;
  busy_ = false;
}

void TContentsLoader::Finished(unsigned generation, TTaskOutcome<TBanks::TContentsRead> read) {
  if (generation != generation_ || read.Cancelled) return;  // cancelled after it was posted
  task_.reset();
  busy_ = false;
  TBanks::TContentsRead contents;  // a reading that failed on its own counts as unreadable
  if (read.Result) contents = std::move(*read.Result);
  const TTarget target = target_;  // `done_` may start the next reading
  done_(target, std::move(contents));
}

}  // namespace kestrix
