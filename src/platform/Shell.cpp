#include "platform/Shell.h"

namespace kestrix {

void WaitForProcess(IProcess& process, const std::function<void()>& betweenSteps) {
  while (!process.WaitFor(100)) {
    if (betweenSteps) betweenSteps();
  }
}

}  // namespace kestrix
