#pragma once
// Find across all banks: the find bar searches as the user types, on a worker thread, and steps
// the tree, the grid and the viewer through the clipboards found.
#include <QObject>
#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "options/ManagerStore.h"
#include "window/CommandViews.h"
#include "search/FindClipboards.h"

namespace kestrix {

class TFindBar;

class TFindCommands {
 public:
  struct TContext {
    TManagerStore& Store;
    TFindBar& Bar;
    IBankTree& Tree;
    IClipView& Clips;
  };
  explicit TFindCommands(const TContext& context) : context_(context) {}
  ~TFindCommands();
  TFindCommands(const TFindCommands&) = delete;
  TFindCommands& operator=(const TFindCommands&) = delete;

  // "Find..." (Ctrl+F): opens the find bar, and searches again for the text it still holds.
  void Find1Click();

 private:
  // One search on its worker thread. A search that is cancelled ends before its next clipboard;
  // its thread is joined once it has ended, or when the family goes.
  struct TJob {
    std::atomic<bool> Cancel{false};
    std::atomic<bool> Ended{false};
    std::thread Thread;
  };

  void ConnectBar();
  void Start(const QString& text);
  void Stop();
  // Joins the threads of searches that have ended.
  void Reap();
  void Step(int delta);
  void Show(std::size_t index);
  void ShowCount();

  // Reports from the worker, run on the window's thread; those of an older search are ignored.
  void Found(unsigned generation, const TFindMatch& match);
  void Progressed(unsigned generation, std::size_t searched);
  void Ended(unsigned generation, const TFindSummary& summary);

  TContext context_;
  bool connected_ = false;
  std::vector<std::unique_ptr<TJob>> jobs_;
  unsigned generation_ = 0;
  bool running_ = false;
  std::vector<TFindMatch> matches_;
  std::size_t current_ = 0;  // index in matches_ of the clipboard shown
  std::size_t searched_ = 0, total_ = 0, unreadable_ = 0;
  // The reports of the workers are queued to this object: those still queued when the family
  // goes are dropped with it.
  QObject receiver_;
};

}  // namespace kestrix
