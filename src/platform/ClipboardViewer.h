#pragma once
// Notices of changes of the standard clipboard, and the viewer-chain bookkeeping the main window
// keeps: the next viewer, passing notices on, and a viewer leaving the chain.
#include <cstdint>
#include <functional>

namespace kestrix {

// A window in the viewer chain; 0 is none.
using TWindowId = std::uintptr_t;

inline constexpr std::uint32_t WM_DRAWCLIPBOARD = 0x0308;
inline constexpr std::uint32_t WM_CHANGECBCHAIN = 0x030D;

// Where clipboard change notices come from.
class IClipboardWatcher {
 public:
  virtual ~IClipboardWatcher() = default;

  // Adds the window `self` to the chain: `onDrawClipboard` then runs on the user-interface
  // thread at every change of the standard clipboard, and once soon after joining. Returns the
  // window that followed (the next viewer), 0 when `self` is the only one.
  virtual TWindowId Join(TWindowId self, std::function<void()> onDrawClipboard) = 0;
  // Removes `self`, naming `next` as the window that follows it. No notice runs afterwards.
  virtual void Leave(TWindowId self, TWindowId next) = 0;
  // Sends (not posts) a chain message on to `target`.
  virtual void Send(TWindowId target, std::uint32_t message, std::uintptr_t wParam,
                    std::uintptr_t lParam) = 0;
};

// The chain rules of one viewer window.
class TViewerChain {
 public:
  TViewerChain(IClipboardWatcher& watcher, TWindowId self) : watcher_(watcher), self_(self) {}

  // Joins; `onDraw` is the window's reaction to a change (e.g. FillGrid when the standard
  // clipboard's node is selected). Passing on is done by DrawClipboard, not by `onDraw`.
  void Join(std::function<void()> onDraw);
  void Leave();
  bool Joined() const { return joined_; }

  // WM_CHANGECBCHAIN: `leaving` drops out, `follower` comes after it. When `leaving` is our next
  // viewer, its follower becomes the next one; otherwise the notice goes on unchanged.
  void ChangeChain(TWindowId leaving, TWindowId follower);
  // WM_DRAWCLIPBOARD: runs the window's reaction, then passes the notice on unchanged.
  void DrawClipboard();

  TWindowId NextViewer() const { return next_; }
  TWindowId Self() const { return self_; }

 private:
  IClipboardWatcher& watcher_;
  TWindowId self_;
  TWindowId next_ = 0;
  bool joined_ = false;
  std::function<void()> onDraw_;
};

}  // namespace kestrix
