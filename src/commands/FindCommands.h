#pragma once
// Find across all banks: the find bar searches as the user types, on a worker thread, and steps
// the tree, the grid and the viewer through the clipboards found.
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

#include "options/ManagerStore.h"
#include "platform/linux/QtTaskRunner.h"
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
  void ConnectBar();
  void Start(const QString& text);
  void Stop();
  void Step(int delta);
  void Show(std::size_t index);
  void ShowCount();

  // Reports from the worker, run on the window's thread; those of an older search are ignored.
  void Found(unsigned generation, const TFindMatch& match);
  void Progressed(unsigned generation, std::size_t searched);
  void Ended(unsigned generation, const TTaskOutcome<TFindSummary>& summary);

  TContext context_;
  bool connected_ = false;
  TTaskHandle search_;  // the search under way, if any
  unsigned generation_ = 0;
  bool running_ = false;
  std::vector<TFindMatch> matches_;
  std::size_t current_ = 0;  // index in matches_ of the clipboard shown
  std::size_t searched_ = 0, total_ = 0, unreadable_ = 0;
  // Last: a search under way is cancelled and joined before the rest goes; reports still queued
  // are dropped.
  TQtTaskRunner runner_;
};

}  // namespace kestrix
