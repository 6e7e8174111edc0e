#include "platform/TaskRunner.h"

namespace kestrix {

bool TTask::Ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool TTask::WaitFor(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return endedChanged_.wait_for(lock, limit, [this] { return ended_; });
}

void TTask::MarkEnded() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  endedChanged_.notify_all();
}

void TTaskControl::Progress(std::function<void()> report) {
  {
    std::lock_guard lock(task_->mutex_);
    task_->latestReport_ = std::move(report);
    if (task_->reportQueued_) return;
    task_->reportQueued_ = true;
  }
  TTaskRunner::Deliver(channel_, task_, false, [task = task_] {
    std::function<void()> latest;
    {
      std::lock_guard lock(task->mutex_);
      latest = std::move(task->latestReport_);
      task->latestReport_ = nullptr;
      task->reportQueued_ = false;
    }
    if (latest) latest();
  });
}

void TTaskControl::Post(std::function<void()> note) {
  TTaskRunner::Deliver(channel_, task_, false, std::move(note));
}

TTaskRunner::TTaskRunner(TPoster post) { channel_->Post = std::move(post); }

TTaskRunner::~TTaskRunner() { Shutdown(); }

void TTaskRunner::Start(const TTaskHandle& task, std::function<void()> body) {
  JoinEnded();
  std::lock_guard lock(mutex_);
  if (!channel_->Delivering) {
    // Shut down: the work is not started, and its outcome says it was cancelled.
    task->Cancel();
    task->MarkEnded();
    return;
  }
  workers_.push_back({task, std::thread(std::move(body))});
}

void TTaskRunner::Deliver(const std::shared_ptr<TTaskChannel>& channel, const TTaskHandle& task,
                          bool evenIfCancelled, std::function<void()> f) {
  auto run = [channel, task, evenIfCancelled, f = std::move(f)] {
    if (!channel->Delivering) return;
    if (!evenIfCancelled && task->Cancelled()) return;
    f();
  };
  if (!channel->Post) {
    run();
    return;
  }
  std::lock_guard lock(channel->Mutex);
  if (channel->Open) channel->Post(std::move(run));
}

void TTaskRunner::JoinEnded() {
  std::list<TWorker> ended;
  {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      auto next = std::next(it);
      if (it->Task->Ended()) ended.splice(ended.end(), workers_, it);
      it = next;
    }
  }
  for (TWorker& worker : ended) worker.Thread.join();
}

void TTaskRunner::Join() {
  std::list<TWorker> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(workers_);
  }
  for (TWorker& worker : all) worker.Thread.join();
}

void TTaskRunner::CancelAll() {
  std::lock_guard lock(mutex_);
  for (TWorker& worker : workers_) worker.Task->Cancel();
}

void TTaskRunner::Shutdown() {
  std::list<TWorker> all;
  {
    std::lock_guard lock(mutex_);
    channel_->Delivering = false;
    all.swap(workers_);
  }
  {
    // From here on no worker posts, so the poster's target may go once this returns.
    std::lock_guard lock(channel_->Mutex);
    channel_->Open = false;
  }
  for (TWorker& worker : all) worker.Task->Cancel();
  for (TWorker& worker : all) {
    if (grace_ && !worker.Task->WaitFor(*grace_)) {
      worker.Thread.detach();  // it holds only the channel and its own task
    } else {
      worker.Thread.join();
    }
  }
}

std::size_t TTaskRunner::Running() {
  JoinEnded();
  std::lock_guard lock(mutex_);
  return workers_.size();
}

}  // namespace kestrix
