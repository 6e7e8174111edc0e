#include "support/HeadlessCompositor.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace kestrix::test {

namespace {

namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    if (access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

// The compositor's listening socket: wayland-N, not its lock file.
std::string FindSocket(const std::string& dir) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("wayland-", 0) == 0 && entry.is_socket(error)) return name;
  }
  return {};
}

}  // namespace

THeadlessCompositor::THeadlessCompositor(TKind kind) {
  const std::string program = kind == TKind::Sway ? "sway" : "weston";
  if (!OnPath(program) || !OnPath("setpriv")) {
    why_ = "no " + program + " (or setpriv) installed";
    return;
  }
  char pattern[] = "/tmp/kestrix-wayland-XXXXXX";
  if (!mkdtemp(pattern)) {
    why_ = "cannot make a runtime folder";
    return;
  }
  runtimeDir_ = pattern;
  const bool root = geteuid() == 0;
  const std::string config = runtimeDir_ + "/config";
  // No X server of its own: the tests are about a session without one.
  std::ofstream(config) << "xwayland disable\n";
  if (root) {
    [[maybe_unused]] int owned = chown(runtimeDir_.c_str(), Nobody, Nobody);
    owned = chown(config.c_str(), Nobody, Nobody);
  }
  chmod(runtimeDir_.c_str(), 0700);

  std::vector<std::string> command;
  if (root) command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  if (kind == TKind::Sway) {
    command.insert(command.end(), {"sway", "-c", config});
  } else {
    command.insert(command.end(), {"weston", "--backend=headless-backend.so",
                                   "--socket=wayland-test", "--idle-time=0", "--no-config"});
  }
  const std::string log = runtimeDir_ + "/log";
  pid_ = fork();
  if (pid_ == 0) {
    setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    setenv("WLR_BACKENDS", "headless", 1);
    setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
    setenv("WLR_RENDERER", "pixman", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("WAYLAND_SOCKET");
    if (FILE* out = std::fopen(log.c_str(), "w")) {
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
    }
    std::vector<char*> arguments;
    for (std::string& part : command) arguments.push_back(part.data());
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  if (pid_ < 0) {
    why_ = "cannot start " + program;
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    socket_ = FindSocket(runtimeDir_);
    if (!socket_.empty()) return;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  why_ = program + " did not open its socket (see " + log + ")";
}

THeadlessCompositor::~THeadlessCompositor() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // A failed start keeps its folder, whose log tells why.
  std::error_code error;
  if (!runtimeDir_.empty() && Running()) fs::remove_all(runtimeDir_, error);
}

std::string THeadlessCompositor::ShellEnv() const {
  return "env -u DISPLAY XDG_RUNTIME_DIR='" + runtimeDir_ + "' WAYLAND_DISPLAY='" + socket_ + "' ";
}

void THeadlessCompositor::Enter() const {
  setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
  setenv("WAYLAND_DISPLAY", socket_.c_str(), 1);
  unsetenv("DISPLAY");
}

}  // namespace kestrix::test
