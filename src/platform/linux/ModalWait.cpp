#include "platform/linux/ModalWait.h"

#include <QEventLoop>
#include <QTimer>

namespace kestrix {

bool WaitModally(const std::function<bool()>& done, const std::function<bool()>& giveUp,
                 bool userInput, int pollMs) {
  if (done()) return true;
  QEventLoop loop;
  bool ended = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) {
      ended = true;
      loop.quit();
    } else if (giveUp && giveUp()) {
      loop.quit();
    }
  });
  poll.start(pollMs);
  loop.exec(userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  return ended;
}

void ServeFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace kestrix
