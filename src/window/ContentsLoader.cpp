#include "window/ContentsLoader.h"

#include <mutex>
#include <thread>

namespace kestrix {

std::function<void()> TContentsLoader::BeforeReading;

// Shared by the loader and its thread, which may outlive the loader.
struct TContentsLoader::TJob {
  std::atomic<bool> Cancel{false};
  std::mutex Mutex;
  TContentsLoader* Owner = nullptr;  // none once the result is no longer wanted
};

TContentsLoader::TContentsLoader(TDone done, QObject* parent)
    : QObject(parent), done_(std::move(done)) {}

TContentsLoader::~TContentsLoader() { Cancel(); }

void TContentsLoader::Start(TTarget target, const TClipSlot& slot, std::uint64_t limit) {
  Cancel();
  job_ = std::make_shared<TJob>();
  job_->Owner = this;
  target_ = std::move(target);
  busy_ = true;
  std::thread([job = job_, path = target_.Path, slot, limit, before = BeforeReading] {
    if (before) before();
    TBanks::TContentsRead read = TBanks::ReadContents(path, slot, {limit, &job->Cancel});
    const std::lock_guard lock(job->Mutex);
    if (!job->Owner) return;
    // Posted to the loader: an event still queued when it goes is dropped with it.
    QMetaObject::invokeMethod(
        job->Owner,
        [owner = job->Owner, job, read = std::move(read)]() mutable {
          owner->Finished(job, std::move(read));
        },
        Qt::QueuedConnection);
  }).detach();
}

void TContentsLoader::Cancel() {
  if (job_) {
    job_->Cancel = true;
    const std::lock_guard lock(job_->Mutex);
    job_->Owner = nullptr;
  }
  job_.reset();
  busy_ = false;
}

void TContentsLoader::Finished(const std::shared_ptr<TJob>& job, TBanks::TContentsRead read) {
  if (job != job_) return;  // cancelled after it was posted
  job_.reset();
  busy_ = false;
  const TTarget target = target_;  // `done_` may start the next reading
  done_(target, std::move(read));
}

}  // namespace kestrix
