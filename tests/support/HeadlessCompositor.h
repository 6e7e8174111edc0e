#pragma once
// A Wayland compositor without a screen, for the clipboard tests: sway, which offers the
// data-control protocol, or weston, which does not. Each runs with a runtime folder of its own;
// as root it runs as the unprivileged user 65534 (sway refuses root), and our programs connect to
// its socket as they are. Stopped by its own process id when the object goes.
#include <sys/types.h>

#include <string>

namespace kestrix::test {

class THeadlessCompositor {
 public:
  enum class TKind { Sway, Weston };
  explicit THeadlessCompositor(TKind kind);
  ~THeadlessCompositor();
  THeadlessCompositor(const THeadlessCompositor&) = delete;
  THeadlessCompositor& operator=(const THeadlessCompositor&) = delete;

  bool Running() const { return !socket_.empty(); }
  // Why it is not running: the program is missing, or it did not open its socket in time.
  const std::string& Why() const { return why_; }
  const std::string& RuntimeDir() const { return runtimeDir_; }
  const std::string& Socket() const { return socket_; }
  // The start of a shell command line that runs a program on this compositor only: its runtime
  // folder and socket, and no X display.
  std::string ShellEnv() const;
  // Points this process at the compositor (and away from any X display) for good.
  void Enter() const;

 private:
  pid_t pid_ = -1;
  std::string runtimeDir_, socket_, why_;
};

// The sway a Wayland test program runs on (WaylandMain.cpp): the program is pointed at it before
// the toolkit starts, so that the clipboard route it decides once is data-control. Null while the
// tests are only listed.
const THeadlessCompositor* SessionSway();

}  // namespace kestrix::test
