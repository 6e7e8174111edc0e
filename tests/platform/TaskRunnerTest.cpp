// The task runner on its own: what reaches the owner goes through its poster, a cancel stops the
// work and drops its reports, what a task throws arrives as its failure, and no worker outlives
// the runner. The owner's event loop is played by a queue that the test drains.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/TaskRunner.h"

namespace kestrix {
namespace {

using namespace std::chrono_literals;

// The owner's loop: functions posted from workers wait here until the owner turns it.
class TOwnerLoop {
 public:
  TTaskRunner::TPoster Poster() {
    return [this](std::function<void()> f) {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(f));
    };
  }
  // Runs what has been posted so far, on the calling thread; how many ran.
  int Turn() {
    int ran = 0;
    for (;;) {
      std::function<void()> f;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return ran;
        f = std::move(queue_.front());
        queue_.pop_front();
      }
      f();
      ++ran;
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

// Work that runs until it is cancelled, never longer than a test may take.
bool UntilCancelled(TTaskControl& control) {
  for (int i = 0; i < 20000 && !control.Cancelled(); ++i) std::this_thread::sleep_for(1ms);
  return control.Cancelled();
}

TEST(TaskRunner, TheOutcomeArrivesOnTheOwnersThreadWhenItsLoopTurns) {
  TOwnerLoop loop;
  TTaskRunner runner(loop.Poster());
  std::thread::id worker, delivered;
  std::optional<TTaskOutcome<int>> outcome;
  TTaskHandle task = runner.Run<int>(
      [&](TTaskControl&) {
        worker = std::this_thread::get_id();
        return 42;
      },
      [&](TTaskOutcome<int> o) {
        delivered = std::this_thread::get_id();
        outcome = std::move(o);
      });
  ASSERT_TRUE(task->WaitFor(10s));
  runner.Running();  // joins it: its outcome has been posted
  EXPECT_FALSE(outcome) << "nothing reaches the owner before its loop turns";
  EXPECT_EQ(loop.Turn(), 1);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->Result, 42);
  EXPECT_FALSE(outcome->Cancelled);
  EXPECT_TRUE(outcome->Failure.empty());
  EXPECT_NE(worker, std::this_thread::get_id()) << "the work ran on a worker";
  EXPECT_EQ(delivered, std::this_thread::get_id());
  EXPECT_EQ(runner.Running(), 0u) << "an ended worker is joined";
}

TEST(TaskRunner, WhatATaskThrowsIsItsFailureNotALostResult) {
  const struct {
    const char* Name;
    std::function<int(TTaskControl&)> Work;
    const char* Failure;
  } cases[] = {
      {"an exception", [](TTaskControl&) -> int { throw std::runtime_error("disk gone"); },
       "disk gone"},
      {"out of memory", [](TTaskControl&) -> int { throw std::bad_alloc(); }, "std::bad_alloc"},
      {"not an exception", [](TTaskControl&) -> int { throw 7; }, "unknown failure"},
  };
  for (const auto& c : cases) {
    TOwnerLoop loop;
    TTaskRunner runner(loop.Poster());
    std::optional<TTaskOutcome<int>> outcome;
    TTaskHandle task =
        runner.Run<int>(c.Work, [&](TTaskOutcome<int> o) { outcome = std::move(o); });
    ASSERT_TRUE(task->WaitFor(10s)) << c.Name;
    runner.Running();  // joins it: its outcome has been posted
    loop.Turn();
    ASSERT_TRUE(outcome) << c.Name;
    EXPECT_FALSE(outcome->Result) << c.Name;
    EXPECT_EQ(outcome->Failure, c.Failure) << c.Name;
    EXPECT_FALSE(outcome->Cancelled) << c.Name;
  }
}

TEST(TaskRunner, ACancelStopsTheWorkDropsItsReportsAndMarksItsOutcome) {
  TOwnerLoop loop;
  TTaskRunner runner(loop.Poster());
  int reports = 0;
  std::optional<TTaskOutcome<bool>> outcome;
  TTaskHandle task = runner.Run<bool>(
      [&](TTaskControl& control) {
        control.Post([&] { ++reports; });
        const bool stopped = UntilCancelled(control);
        control.Post([&] { ++reports; });  // after the cancel: never delivered
        return stopped;
      },
      [&](TTaskOutcome<bool> o) { outcome = std::move(o); });
  EXPECT_FALSE(task->WaitFor(50ms)) << "it runs until it is cancelled";
  task->Cancel();
  ASSERT_TRUE(task->WaitFor(10s));
  runner.Running();  // joins it: its outcome has been posted
  loop.Turn();
  EXPECT_EQ(reports, 0) << "reports still queued at the cancel are dropped";
  ASSERT_TRUE(outcome) << "the outcome still arrives: its owner may be waiting for the end";
  EXPECT_TRUE(outcome->Cancelled);
  EXPECT_EQ(outcome->Result, true) << "the work saw the cancel";

  // Cancelled after the work ended but before its outcome was taken: marked too.
  outcome.reset();
  task = runner.Run<bool>([](TTaskControl&) { return false; },
                          [&](TTaskOutcome<bool> o) { outcome = std::move(o); });
  ASSERT_TRUE(task->WaitFor(10s));
  runner.Running();  // joins it: its outcome has been posted
  task->Cancel();
  loop.Turn();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->Cancelled);
}

TEST(TaskRunner, ProgressIsCoalescedNotesAreNotAndBothComeBeforeTheOutcome) {
  TOwnerLoop loop;
  TTaskRunner runner(loop.Poster());
  std::vector<std::string> seen;
  TTaskHandle task = runner.Run<int>(
      [&](TTaskControl& control) {
        for (int i = 1; i <= 1000; ++i) {
          control.Progress([&seen, i] { seen.push_back("progress " + std::to_string(i)); });
          if (i % 250 == 0)
            control.Post([&seen, i] { seen.push_back("note " + std::to_string(i)); });
        }
        return 0;
      },
      [&](TTaskOutcome<int>) { seen.push_back("end"); });
  ASSERT_TRUE(task->WaitFor(10s));
  runner.Running();  // joins it: its outcome has been posted
  loop.Turn();
  // The owner turned its loop once, after all of it: one report, the latest; every note, in
  // order; then the end.
  EXPECT_EQ(seen, (std::vector<std::string>{"progress 1000", "note 250", "note 500", "note 750",
                                            "note 1000", "end"}));

  // An owner that keeps up sees every report.
  seen.clear();
  std::atomic<int> step{0};
  task = runner.Run<int>(
      [&](TTaskControl& control) {
        for (int i = 1; i <= 3; ++i) {
          control.Progress([&seen, i] { seen.push_back("progress " + std::to_string(i)); });
          while (step < i) std::this_thread::sleep_for(1ms);
        }
        return 0;
      },
      [&](TTaskOutcome<int>) { seen.push_back("end"); });
  for (int i = 1; i <= 3; ++i) {
    while (loop.Turn() == 0) std::this_thread::sleep_for(1ms);
    ++step;
  }
  ASSERT_TRUE(task->WaitFor(10s));
  runner.Running();  // joins it: its outcome has been posted
  loop.Turn();
  EXPECT_EQ(seen, (std::vector<std::string>{"progress 1", "progress 2", "progress 3", "end"}));
}

TEST(TaskRunner, ShutdownWithATaskStillRunningCancelsItAndJoinsIt) {
  TOwnerLoop loop;
  std::atomic<bool> workEnded{false};
  bool delivered = false;
  TTaskHandle task;
  const auto start = std::chrono::steady_clock::now();
  {
    TTaskRunner runner(loop.Poster());
    task = runner.Run<bool>(
        [&](TTaskControl& control) {
          const bool stopped = UntilCancelled(control);
          std::this_thread::sleep_for(20ms);  // a worker slow to wind down is still waited for
          workEnded = true;
          return stopped;
        },
        [&](TTaskOutcome<bool>) { delivered = true; });
    EXPECT_FALSE(task->WaitFor(20ms));
    EXPECT_EQ(runner.Running(), 1u);
  }  // the runner goes with its task under way
  EXPECT_TRUE(workEnded) << "the worker was joined before the runner went";
  EXPECT_TRUE(task->Cancelled());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "cancelled, not waited out";
  loop.Turn();
  EXPECT_FALSE(delivered) << "an outcome posted while the runner shut down is dropped";

  // Shut down, it starts no more work.
  TTaskRunner runner(loop.Poster());
  runner.Shutdown();
  bool ran = false;
  task = runner.Run<bool>([&](TTaskControl&) { return ran = true; });
  EXPECT_TRUE(task->Ended());
  EXPECT_TRUE(task->Cancelled());
  EXPECT_FALSE(ran);
}

// Work stuck where no cancel reaches (a read from a folder that stopped answering): a runner that
// allows it leaves the worker behind after its grace, and the worker, once it ends, posts nothing.
TEST(TaskRunner, AWorkerStuckPastTheGraceIsLeftBehindAndReachesNothing) {
  TOwnerLoop loop;
  std::atomic<bool> release{false};
  bool delivered = false;
  TTaskHandle task;
  const auto start = std::chrono::steady_clock::now();
  {
    TTaskRunner runner(loop.Poster());
    runner.LeaveStuckWorkersAfter(50ms);
    task = runner.Run<int>(
        [&release](TTaskControl& control) {
          while (!release) std::this_thread::sleep_for(1ms);  // deaf to the cancel
          control.Post([] { ADD_FAILURE() << "a note of a worker left behind"; });
          control.Progress([] { ADD_FAILURE() << "a report of a worker left behind"; });
          return 1;
        },
        [&](TTaskOutcome<int>) { delivered = true; });
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the runner did not wait it out";
  EXPECT_FALSE(task->Ended());
  release = true;
  ASSERT_TRUE(task->WaitFor(10s));
  std::this_thread::sleep_for(20ms);  // its last steps after it was marked ended
  loop.Turn();
  EXPECT_FALSE(delivered);
}

TEST(TaskRunner, JoinWaitsForTheWorkToEndOnItsOwn) {
  std::atomic<int> done{0};
  TTaskRunner runner;  // no poster: outcomes run on the worker
  for (int i = 0; i < 3; ++i)
    runner.Run<int>(
        [&](TTaskControl& control) {
          std::this_thread::sleep_for(30ms);
          return control.Cancelled() ? 0 : 1;
        },
        [&](TTaskOutcome<int> o) { done += o.Result.value_or(0); });
  runner.Join();
  EXPECT_EQ(done, 3) << "none was cancelled, each outcome arrived";
  EXPECT_EQ(runner.Running(), 0u);
}

}  // namespace
}  // namespace kestrix
