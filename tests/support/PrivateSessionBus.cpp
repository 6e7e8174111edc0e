#include "support/PrivateSessionBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace kestrix::test {

namespace {

// The session bus's own rules (any name may be owned, anything sent, only by our user) without
// its service folders, so that nothing can be started on demand in place of a test's stand-in.
std::string Config(const std::string& folder) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <keep_umask/>\n"
         "  <listen>unix:dir=" +
         folder +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

// The first line the daemon writes to `fd`, waiting up to `timeout`.
std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string line;
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return {};
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    line.append(buffer, static_cast<std::size_t>(got));
  }
  return line.substr(0, line.find('\n'));
}

}  // namespace

TPrivateSessionBus::TPrivateSessionBus() {
  // Under /tmp, not $TMPDIR: a socket's path has room for about a hundred characters only.
  char pattern[] = "/tmp/kestrix-bus-XXXXXX";
  if (!::mkdtemp(pattern)) {
    why_ = "cannot make a folder for the bus";
    return;
  }
  folder_ = pattern;
  const std::string config = folder_ + "/session.conf";
  std::ofstream(config) << Config(folder_);

  int address[2];
  if (::pipe2(address, O_CLOEXEC) != 0) {
    why_ = "cannot make a pipe";
    return;
  }
  std::vector<std::string> command = {"dbus-daemon", "--config-file=" + config, "--nofork",
                                      "--nopidfile",
                                      "--print-address=" + std::to_string(address[1])};
  std::vector<char*> arguments;
  for (std::string& part : command) arguments.push_back(part.data());
  arguments.push_back(nullptr);
  const pid_t parent = ::getpid();

  pid_ = ::fork();
  if (pid_ == 0) {
    // The bus ends with the test program, also when that is killed at a timeout.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) _exit(127);
    ::fcntl(address[1], F_SETFD, 0);
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing >= 0) ::dup2(nothing, 0);
    ::execvp(arguments[0], arguments.data());
    _exit(127);
  }
  ::close(address[1]);
  if (pid_ < 0) {
    ::close(address[0]);
    why_ = "cannot start dbus-daemon";
    return;
  }
  address_ = ReadLine(address[0], std::chrono::seconds(10));
  ::close(address[0]);
  if (address_.empty()) {
    Stop();
    why_ = "dbus-daemon did not say its address (is it installed?)";
    return;
  }
  if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) oldAddress_ = old;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

TPrivateSessionBus::~TPrivateSessionBus() {
  if (Running()) {
    oldAddress_ ? ::setenv("DBUS_SESSION_BUS_ADDRESS", oldAddress_->c_str(), 1)
                : ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  Stop();
  std::error_code error;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
}

void TPrivateSessionBus::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
}

std::unique_ptr<TPrivateSessionBus> EnterTestSession(bool listingOnly) {
  for (const char* desktop : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_SESSION_TYPE"})
    ::unsetenv(desktop);
  if (listingOnly) return nullptr;
  auto bus = std::make_unique<TPrivateSessionBus>();
  if (!bus->Running())
    std::fprintf(stderr, "no session bus of the tests' own: %s\n", bus->Why().c_str());
  return bus;
}

}  // namespace kestrix::test
