#include "platform/ClipboardViewer.h"

namespace kestrix {

void TViewerChain::Join(std::function<void()> onDraw) {
  if (joined_) return;
  onDraw_ = std::move(onDraw);
  joined_ = true;
  next_ = watcher_.Join(self_, [this] { DrawClipboard(); });
}

void TViewerChain::Leave() {
  if (!joined_) return;
  joined_ = false;
  watcher_.Leave(self_, next_);
  onDraw_ = nullptr;
}

void TViewerChain::ChangeChain(TWindowId leaving, TWindowId follower) {
  if (leaving == next_) {
    next_ = follower;
  } else if (next_ != 0) {
    watcher_.Send(next_, WM_CHANGECBCHAIN, leaving, follower);
  }
}

void TViewerChain::DrawClipboard() {
  if (onDraw_) onDraw_();
  if (next_ != 0) watcher_.Send(next_, WM_DRAWCLIPBOARD, 0, 0);
}

}  // namespace kestrix
