#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/EditorCommand.h"
#include "base/FileIo.h"
#include "base/UniqueFd.h"

extern char** environ;

namespace kestrix {

namespace {

class TPosixProcess : public IProcess {
 public:
  explicit TPosixProcess(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    pidfd_.Reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#endif
  }

  bool Finished() override {
    if (finished_) return true;
    int status;
    pid_t result = ::waitpid(pid_, &status, WNOHANG);
    // ECHILD: someone else reaped it (e.g. a SIGCHLD handler); it is gone either way.
    if (result == pid_ || (result < 0 && errno == ECHILD)) finished_ = true;
    return finished_;
  }

  bool WaitFor(int milliseconds) override {
    if (Finished()) return true;
    if (pidfd_.IsOpen()) {
      pollfd fd{pidfd_.Get(), POLLIN, 0};
      int ready;
      do ready = ::poll(&fd, 1, milliseconds);
      while (ready < 0 && errno == EINTR);
      return Finished();
    }
    // Without process descriptors: look every 10 ms.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (Finished()) return true;
    }
    return Finished();
  }

 private:
  pid_t pid_;
  TUniqueFd pidfd_;  // to wait on the child without polling, where the kernel has them
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<IProcess> SpawnProcess(const std::vector<std::string>& words,
                                       const std::string& workingDir) {
  if (words.empty() || words[0].empty()) return nullptr;
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  // Its own session, so our terminal's signals do not reach it, and default signal handling.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  sigset_t noMask;
  sigemptyset(&noMask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &noMask);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int error = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return nullptr;
  return std::make_unique<TPosixProcess>(pid);
}

std::unique_ptr<IProcess> StartProgramOnFile(const std::string& program, const std::string& file) {
  auto words = EditorCommandWords(program);
  if (!words) return nullptr;
  words->push_back(file);
  return SpawnProcess(*words);
}

std::string FindDesktopFile(const std::string& desktopId, const std::vector<std::string>& folders) {
  if (desktopId.empty() || desktopId.find('/') != std::string::npos) return {};
  for (const std::string& folder : folders) {
    std::string candidate = folder + "/" + desktopId;
    if (FileExists(candidate)) return candidate;
    // Each "-" may stand for a subfolder; try them from the left.
    std::string path = desktopId;
    for (std::size_t dash = path.find('-'); dash != std::string::npos;
         dash = path.find('-', dash + 1)) {
      std::string nested = path;
      nested[dash] = '/';
      if (FileExists(folder + "/" + nested)) return folder + "/" + nested;
      path = nested;
      if (FileExists(folder + "/" + path)) return folder + "/" + path;
    }
  }
  return {};
}

}  // namespace kestrix
