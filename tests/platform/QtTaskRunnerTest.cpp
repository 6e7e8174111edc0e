// The task runner of the window's thread: reports and outcomes come through the event loop, and
// one still queued when the runner goes is dropped with it.
#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/linux/QtTaskRunner.h"

namespace kestrix {
namespace {

using namespace std::chrono_literals;

TEST(QtTaskRunner, ReportsAndTheOutcomeComeThroughTheEventLoop) {
  TQtTaskRunner runner;
  QThread* const loopThread = QThread::currentThread();
  int notes = 0, notesAtEnd = -1;
  std::optional<TTaskOutcome<int>> outcome;
  bool onLoopThread = false;
  TTaskHandle task = runner.Run<int>(
      [&notes, loopThread](TTaskControl& control) {
        for (int i = 1; i <= 3; ++i)
          control.Post([&notes, loopThread] { notes += QThread::currentThread() == loopThread; });
        return 7;
      },
      [&](TTaskOutcome<int> o) {
        onLoopThread = QThread::currentThread() == loopThread;
        notesAtEnd = notes;
        outcome = std::move(o);
      });
  ASSERT_TRUE(task->WaitFor(10s));
  EXPECT_FALSE(outcome) << "not before the loop turns";
  ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
  EXPECT_TRUE(onLoopThread);
  EXPECT_EQ(outcome->Result, 7);
  EXPECT_EQ(notesAtEnd, 3) << "every note, on the loop's thread, before the outcome";
}

TEST(QtTaskRunner, AnOutcomeQueuedWhenTheRunnerGoesIsDropped) {
  bool delivered = false;
  {
    TQtTaskRunner runner;
    TTaskHandle task = runner.Run<int>([](TTaskControl&) { return 1; },
                                       [&](TTaskOutcome<int>) { delivered = true; });
    ASSERT_TRUE(task->WaitFor(10s));
    runner.Running();  // joined: the outcome is queued
  }
  QCoreApplication::processEvents();
  EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace kestrix
