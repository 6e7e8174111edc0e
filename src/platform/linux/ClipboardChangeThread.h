#pragma once
// Clipboard changes heard by a connection of our own on a thread of its own, for a window whose
// toolkit does not hear them: in a Wayland session the toolkit learns of another program's copy
// only while one of our windows has the focus, and not at all when the clipboard is reached
// through data-control or the X server the desktop mirrors it to.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace kestrix {

class TClipboardChangeThread {
 public:
  enum class TSource { DataControl, X11 };
  // `changed` runs on the thread of the application's event loop (queued) after every change.
  TClipboardChangeThread(TSource source, std::function<void()> changed);
  // Stops listening; a notice still queued is dropped.
  ~TClipboardChangeThread();
  TClipboardChangeThread(const TClipboardChangeThread&) = delete;
  TClipboardChangeThread& operator=(const TClipboardChangeThread&) = delete;

 private:
  void Listen(TSource source);
  void Post();

  std::function<void()> changed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::atomic<bool> stop_{false};
  // Written to stop the listener, which otherwise sleeps until the display speaks: an idle
  // program wakes for nothing.
  int stopEvent_ = -1;
  std::thread thread_;
};

}  // namespace kestrix
