#pragma once
// A session bus of the test's own: a dbus-daemon that offers no service to start on demand, named
// in DBUS_SESSION_BUS_ADDRESS for this process and every program it starts, and stopped (the old
// address put back) when the object goes. On a desktop the shared session bus has the real
// portal, notification service and the like, which a test's stand-ins must not meet; they can
// only be started here by the test itself.
//
// Make it before anything connects to the session bus: the toolkit keeps its first connection
// for the life of the process.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace kestrix::test {

class TPrivateSessionBus {
 public:
  TPrivateSessionBus();
  ~TPrivateSessionBus();
  TPrivateSessionBus(const TPrivateSessionBus&) = delete;
  TPrivateSessionBus& operator=(const TPrivateSessionBus&) = delete;

  bool Running() const { return pid_ > 0; }
  const std::string& Address() const { return address_; }
  // Why the bus could not be started; empty when it runs.
  const std::string& Why() const { return why_; }

 private:
  void Stop();

  pid_t pid_ = -1;
  std::string folder_;
  std::string address_;
  std::string why_;
  std::optional<std::string> oldAddress_;
};

// Puts a test program in a session of the tests' own, from its main before the toolkit starts:
// none of the desktop session it was started from (no Wayland compositor, no session type, so
// that the tests reach only the display or compositor they make or are given), and a bus of its
// own, which it returns (none when the program only lists its tests; says on stderr when no bus
// could be made).
std::unique_ptr<TPrivateSessionBus> EnterTestSession(bool listingOnly);

}  // namespace kestrix::test
