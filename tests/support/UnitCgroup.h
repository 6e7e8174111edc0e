#pragma once
// A unit-like cgroup of the user's systemd manager, ".../user@UID.service/app.slice/NAME", as a
// desktop makes one for each program it starts: made in the unified hierarchy and in the named
// systemd one (where the machine has them), and removed with the object. Needs root. A process is
// moved in by its id, or by a child of ours before it runs its program (Join, async-signal safe).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrix::test {

class TUnitCgroup {
 public:
  explicit TUnitCgroup(const std::string& name) {
    const std::string unit = "/user.slice/user-" + std::to_string(::getuid()) + ".slice/user@" +
                             std::to_string(::getuid()) + ".service/app.slice/" + name;
    std::vector<std::string> roots;
    if (std::filesystem::exists("/sys/fs/cgroup/unified/cgroup.procs"))
      roots.push_back("/sys/fs/cgroup/unified");
    else if (std::filesystem::exists("/sys/fs/cgroup/cgroup.controllers"))
      roots.push_back("/sys/fs/cgroup");
    if (std::filesystem::exists("/sys/fs/cgroup/systemd/cgroup.procs"))
      roots.push_back("/sys/fs/cgroup/systemd");
    for (const std::string& root : roots) {
      std::error_code error;
      std::filesystem::create_directories(root + unit, error);
      const std::string procs = root + unit + "/cgroup.procs";
      if (!error && ::access(procs.c_str(), W_OK) == 0) {
        made_.push_back(root + unit);
        procs_.push_back(procs);
      }
    }
    if (procs_.empty()) why_ = "cannot make the cgroup " + unit + " (needs root and cgroups)";
  }
  ~TUnitCgroup() {
    for (const std::string& path : made_) ::rmdir(path.c_str());
  }
  TUnitCgroup(const TUnitCgroup&) = delete;
  TUnitCgroup& operator=(const TUnitCgroup&) = delete;

  bool Made() const { return why_.empty(); }
  const std::string& Why() const { return why_; }

  // Moves the process `pid` (0: the calling one) into the cgroup in every hierarchy.
  bool Join(pid_t pid = 0) const {
    char text[24];
    const int length = std::snprintf(text, sizeof text, "%d\n", pid ? pid : ::getpid());
    bool joined = true;
    for (const std::string& procs : procs_) {
      const int fd = ::open(procs.c_str(), O_WRONLY | O_CLOEXEC);
      joined = fd >= 0 && ::write(fd, text, static_cast<std::size_t>(length)) == length && joined;
      if (fd >= 0) ::close(fd);
    }
    return joined;
  }

 private:
  std::vector<std::string> made_, procs_;
  std::string why_;
};

}  // namespace kestrix::test
