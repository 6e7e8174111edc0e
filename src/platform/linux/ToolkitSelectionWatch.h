#pragma once
// The launcher's ways of telling that the focused program took the clipboard after a Ctrl+C,
// where they involve the toolkit: its own change signal where nothing better is offered, and, on
// X11, a watch of the X server that also waits for the toolkit to hear the news.
#include <QMetaObject>

#include <memory>

#include "platform/SelectionWatch.h"

namespace kestrix {

// QClipboard::changed for the standard clipboard.
class TToolkitSelectionWatch : public ISelectionWatch {
 public:
  ~TToolkitSelectionWatch() override;
  void Mark() override;
  bool WaitForNewOwner(int timeoutMs) override;

 private:
  QMetaObject::Connection connection_;
  bool changed_ = false;
};

// Another watch's answer, given once the toolkit has also heard that it lost the clipboard: until
// it has, it believes the offer of our last paste is still the clipboard and would read that.
class TToolkitSyncedWatch : public ISelectionWatch {
 public:
  explicit TToolkitSyncedWatch(std::unique_ptr<ISelectionWatch> watch) : watch_(std::move(watch)) {}
  void Mark() override { watch_->Mark(); }
  bool WaitForNewOwner(int timeoutMs) override;

 private:
  std::unique_ptr<ISelectionWatch> watch_;
};

}  // namespace kestrix
