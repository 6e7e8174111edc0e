#pragma once
// Clipboard changes delivered as the draw-clipboard notice: the toolkit's change signal, or, where
// the clipboard is reached through data-control or through X11 beside a toolkit on another
// platform, what a listener of our own hears. There are no other viewers in the chain on this
// desktop, so nothing is ever sent on.
#include <QMetaObject>

#include <functional>
#include <memory>

#include "platform/ClipboardViewer.h"
#include "platform/linux/ClipboardChangeThread.h"

namespace kestrix {

class TClipboardWatcherBase : public IClipboardWatcher {
 public:
  ~TClipboardWatcherBase() override;
  // A viewer gets one notice as it joins; it comes from the event loop, like the others.
  TWindowId Join(TWindowId self, std::function<void()> onDrawClipboard) override;
  void Leave(TWindowId self, TWindowId next) override;
  void Send(TWindowId, std::uint32_t, std::uintptr_t, std::uintptr_t) override {}

 protected:
  using TNotice = std::function<void()>;
  virtual void Listen(TNotice notice) = 0;
  virtual void StopListening() = 0;

 private:
  std::shared_ptr<bool> alive_;
};

// QClipboard::dataChanged.
class TToolkitClipboardWatcher : public TClipboardWatcherBase {
 public:
  ~TToolkitClipboardWatcher() override { Leave(0, 0); }

 protected:
  void Listen(TNotice notice) override;
  void StopListening() override;

 private:
  QMetaObject::Connection connection_;
};

// A listener of ours on a thread of its own.
class TListeningClipboardWatcher : public TClipboardWatcherBase {
 public:
  explicit TListeningClipboardWatcher(TClipboardChangeThread::TSource source) : source_(source) {}
  ~TListeningClipboardWatcher() override { Leave(0, 0); }

 protected:
  void Listen(TNotice notice) override;
  void StopListening() override { changes_.reset(); }

 private:
  TClipboardChangeThread::TSource source_;
  std::unique_ptr<TClipboardChangeThread> changes_;
};

}  // namespace kestrix
