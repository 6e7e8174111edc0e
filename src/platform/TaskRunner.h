#pragma once
// Work off the owner's thread: each task runs on a worker of its own with a cancel flag, tells
// how far it has got, and its outcome (its result, its cancel, or what it threw) is handed back
// through the owner's poster, which queues it to the owner's thread (an event loop, say). Without
// a poster, reports and outcomes run on the worker itself. The runner cancels and joins every
// worker before it goes: nothing it started outlives it, unless its owner allows a worker stuck in
// a call that no cancel reaches (a read from a folder that stopped answering) to be left behind.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace kestrix {

// How one run ended.
template <class R>
struct TTaskOutcome {
  bool Cancelled = false;   // cancelled before its outcome arrived: Result may be partial or none
  std::optional<R> Result;  // none when the work threw
  std::string Failure;      // what the work threw, when it did
};

// The owner's side of one task.
class TTask {
 public:
  // The work is asked to stop; its reports are no longer delivered, and its outcome arrives
  // marked as cancelled.
  void Cancel() { cancel_ = true; }
  bool Cancelled() const { return cancel_; }
  // The work has returned (or thrown).
  bool Ended() const;
  // Waits until the work has returned, at most `limit`; true when it has.
  bool WaitFor(std::chrono::milliseconds limit) const;

 private:
  friend class TTaskControl;
  friend class TTaskRunner;
  void MarkEnded();

  std::atomic<bool> cancel_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable endedChanged_;
  bool ended_ = false;
  // The latest coalesced report, and whether one is already on its way to the owner.
  std::function<void()> latestReport_;
  bool reportQueued_ = false;
};
using TTaskHandle = std::shared_ptr<TTask>;

class TTaskRunner;
// What the workers share with their runner: the poster, and whether it still delivers. Workers
// hold it, never the runner, so that one left behind reaches nothing that has gone.
struct TTaskChannel {
  std::function<void(std::function<void()>)> Post;
  std::mutex Mutex;  // held while posting: once closed, nothing more is posted
  bool Open = true;
  std::atomic<bool> Delivering{true};  // checked again where the posted function runs
};

// The worker's side: whether to stop, and reports to the owner.
class TTaskControl {
 public:
  bool Cancelled() const { return task_->Cancelled(); }
  // For code that takes a stop flag of its own.
  const std::atomic<bool>& CancelFlag() const { return task_->cancel_; }
  // Progress: `report` runs on the owner's thread. Reports made faster than the owner takes them
  // are coalesced: only the latest of them runs, and the latest always runs before the outcome.
  void Progress(std::function<void()> report);
  // Each `note` runs on the owner's thread, in order and before the outcome (a match found, say).
  void Post(std::function<void()> note);

 private:
  friend class TTaskRunner;
  TTaskControl(std::shared_ptr<TTaskChannel> channel, TTaskHandle task)
      : channel_(std::move(channel)), task_(std::move(task)) {}
  std::shared_ptr<TTaskChannel> channel_;
  TTaskHandle task_;
};

class TTaskRunner {
 public:
  // Queues a function to the owner's thread; it must not wait for it to run.
  using TPoster = std::function<void(std::function<void()>)>;

  explicit TTaskRunner(TPoster post = {});
  // Shutdown().
  virtual ~TTaskRunner();
  TTaskRunner(const TTaskRunner&) = delete;
  TTaskRunner& operator=(const TTaskRunner&) = delete;

  // Runs `work` on a worker of its own. `done` gets the outcome on the owner's thread, also when
  // the task was cancelled or threw; nothing is delivered once the runner has shut down.
  template <class R>
  TTaskHandle Run(std::function<R(TTaskControl&)> work,
                  std::function<void(TTaskOutcome<R>)> done = {}) {
    auto task = std::make_shared<TTask>();
    Start(task,
          [channel = channel_, task, work = std::move(work), done = std::move(done)]() mutable {
            TTaskOutcome<R> outcome;
            TTaskControl control(channel, task);
            try {
              outcome.Result.emplace(work(control));
            } catch (const std::exception& e) {
              outcome.Failure = e.what();
              if (outcome.Failure.empty()) outcome.Failure = "failure";
            } catch (...) {
              outcome.Failure = "unknown failure";
            }
            task->MarkEnded();
            if (!done) return;
            Deliver(channel, task, true,
                    [task, done = std::move(done), outcome = std::move(outcome)]() mutable {
                      outcome.Cancelled = task->Cancelled();
                      done(std::move(outcome));
                    });
          });
    return task;
  }

  // Cancels every task and waits for its worker to end; outcomes not yet delivered are dropped,
  // and the runner takes no more work. Called on the owner's thread.
  void Shutdown();
  // From now on Shutdown waits at most `grace` for a cancelled worker, and leaves one that has not
  // ended by then to end on its own. For work whose blocking calls no cancel reaches.
  void LeaveStuckWorkersAfter(std::chrono::milliseconds grace) { grace_ = grace; }
  // Waits for every task under way to end on its own, its outcome delivered as usual.
  void Join();
  // Cancels every task under way (the runner goes on taking work).
  void CancelAll();
  // Tasks whose workers have not yet been joined.
  std::size_t Running();

 private:
  friend class TTaskControl;
  struct TWorker {
    TTaskHandle Task;
    std::thread Thread;
  };
  void Start(const TTaskHandle& task, std::function<void()> body);
  // Runs `f` on the owner's thread (through the poster) unless the channel has closed, and, when
  // `evenIfCancelled` is false, unless the task has been cancelled meanwhile.
  static void Deliver(const std::shared_ptr<TTaskChannel>& channel, const TTaskHandle& task,
                      bool evenIfCancelled, std::function<void()> f);
  void JoinEnded();

  std::shared_ptr<TTaskChannel> channel_ = std::make_shared<TTaskChannel>();
  std::optional<std::chrono::milliseconds> grace_;
  std::mutex mutex_;
  std::list<TWorker> workers_;
};

}  // namespace kestrix
