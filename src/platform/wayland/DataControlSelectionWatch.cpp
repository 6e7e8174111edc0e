#include "platform/wayland/DataControlSelectionWatch.h"

#include <chrono>

namespace kestrix {

TDataControlSelectionWatch::TDataControlSelectionWatch() {
  client_.OnSelectionChanged([this](const TSelectionChange&) { ++changes_; });
}

void TDataControlSelectionWatch::Mark() {
  // Changes the compositor made before now are in its answer to the round trip: they go.
  client_.Sync();
  changes_ = 0;
}

bool TDataControlSelectionWatch::WaitForNewOwner(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (changes_ == 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !client_.Dispatch(static_cast<int>(left))) break;
  }
  return changes_ > 0;
}

}  // namespace kestrix
