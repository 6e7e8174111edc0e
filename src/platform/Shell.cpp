#include "platform/Shell.h"

namespace kestrix {

bool WaitForProcess(IProcess& process, const std::function<void()>& betweenSteps,
                    const std::function<bool()>& giveUp) {
  while (!process.WaitFor(100)) {
    if (betweenSteps) betweenSteps();
    if (giveUp && giveUp()) return false;
  }
  return true;
}

}  // namespace kestrix
