#include "store/NetworkLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace kestrix {

namespace {

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
  return name;
}

std::int64_t SystemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool SystemProcessAlive(std::int64_t pid) {
  return pid > 0 && pid <= INT_MAX && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH);
}

void SystemSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The lock files this process holds: a record naming this very process is then another
// thread's, not one a dead process with the same pid left.
std::mutex heldMutex;
std::set<std::string>& HeldHere() {
  static std::set<std::string> held;
  return held;
}

std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::uint64_t RandomNumber() {
  static std::mutex mutex;
  static std::mt19937_64 generator{[] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device() ^
           static_cast<std::uint64_t>(::getpid()) << 16 ^
           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }()};
  std::lock_guard guard(mutex);
  return generator();
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A lock file as one look saw it.
struct TSnapshot {
  bool Exists = false;
  std::string Text;
  std::int64_t ModifiedMs = 0;
};

TSnapshot Look(const std::string& path) {
  TSnapshot snapshot;
  TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat info {};
  if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0) return snapshot;
  snapshot.Exists = true;
  snapshot.ModifiedMs = std::int64_t{info.st_mtim.tv_sec} * 1000 + info.st_mtim.tv_nsec / 1000000;
  // A record is a few lines; anything longer is not one of ours and is read only in part.
  char buffer[1024];
  ssize_t got = 0;
  while (snapshot.Text.size() < sizeof buffer &&
         (got = ::read(fd.Get(), buffer, sizeof buffer)) > 0)
    snapshot.Text.append(buffer, static_cast<std::size_t>(got));
  return snapshot;
}

bool SetTime(int fd, std::int64_t ms) {
  timespec times[2];
  times[0].tv_sec = ms / 1000;
  times[0].tv_nsec = (ms % 1000) * 1000000;
  times[1] = times[0];
  return ::futimens(fd, times) == 0;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// A name beside `path`, for a file only this process knows.
std::string PrivateName(const std::string& path) {
  return FolderOf(path) + ".kestrix-gone-" + Hex(RandomNumber());
}

// Removes the file at `path` if it still holds `expected`. It is first moved to a name of our
// own, which no one else can touch, and looked at there: another's lock moved by mistake (one
// that took the place of the expected file since it was looked at) is put back.
bool RemoveIfStill(const std::string& path, const std::string& expected) {
  const std::string moved = PrivateName(path);
  if (::rename(path.c_str(), moved.c_str()) != 0) return false;
  if (Look(moved).Text == expected) {
    ::unlink(moved.c_str());
    return true;
  }
  // link(2) never replaces a file: a lock made meanwhile in the empty place is not lost.
  if (::link(moved.c_str(), path.c_str()) != 0 && errno != EEXIST &&
      ::access(path.c_str(), F_OK) != 0)
    ::rename(moved.c_str(), path.c_str());  // a folder without hard links
  ::unlink(moved.c_str());
  return false;
}

// Makes the file `path` holding `record`, its time `nowMs` (the holder's own clock, as the stale
// rule reads it, not the server's), never in place of another file. Where the folder allows it
// the file is written before it takes its name, so that a maker killed at once leaves a record
// that names it, which this host sees through at once, and never an empty file that only the
// stale time lets go. None, with errno, when it cannot be made.
TUniqueFd CreateHolding(const std::string& path, const std::string& record, std::int64_t nowMs) {
  const std::string folder = FolderOf(path);
  TUniqueFd whole(
      ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
  if (whole.IsOpen() && WriteAll(whole.Get(), record) && SetTime(whole.Get(), nowMs)) {
    const std::string unnamed = "/proc/self/fd/" + std::to_string(whole.Get());
    if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return whole;
    if (errno == EEXIST) {
      whole.Reset();
      errno = EEXIST;
      return whole;
    }
  }
  TUniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.IsOpen()) return fd;
  if (!WriteAll(fd.Get(), record)) {
    // A full disk takes the name but not the record, which no one could then tell from a live
    // holder's, nor remove as ours: it goes at once.
    const int error = errno ? errno : ENOSPC;
    ::unlink(path.c_str());
    fd.Reset();
    errno = error;
    return fd;
  }
  // The time is the holder's own clock, as the stale rule reads it, not the server's.
  SetTime(fd.Get(), nowMs);
  return fd;
}

std::string CleanHost(std::string host) {
  for (char& c : host)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return host;
}

}  // namespace

TLockSeams TLockSeams::System() {
  static const std::string host = HostName();
  // The pid is asked each time: a forked child is another holder than its parent.
  return {SystemNowMs, SystemProcessAlive, SystemSleep, host, ::getpid()};
}

TLockRecord ParseLockRecord(const std::string& text) {
  TLockRecord record;
  bool host = false, pid = false, time = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a last line without its end is not whole
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    try {
      // Shown in messages and on terminals: no control characters, and as long as a host name.
      if (key == "host") record.Host = CleanHost(value.substr(0, HOST_NAME_MAX)), host = true;
      if (key == "pid") record.Pid = std::stoll(value), pid = true;
      if (key == "time") record.TimeMs = std::stoll(value), time = true;
    } catch (const std::exception&) {
      return {};
    }
  }
  record.Parsed = host && pid && time && !record.Host.empty();
  if (!record.Parsed) return {};
  return record;
}

void RemoveDeadHoldersLock(const std::string& lockPath) {
  const std::string folder = FolderOf(lockPath);
  const std::string lockName = BaseOf(lockPath);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                                ::closedir);
  if (!dir) return;
  bool left = false;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == lockName || name.starts_with(".kestrix-gone-") ||
        name.starts_with(".kestrix-break-")) {
      left = true;
      break;
    }
  }
  // Taken at once where its holder is dead (removing the records as any taker does), let go at
  // once; refused where it is held.
  if (left) TNetworkLock(lockPath, 0);
}

std::string BankLockFilePath(const std::string& bankFilePath) {
  const std::string base = BaseOf(bankFilePath);
  if (base.size() + 5 <= NAME_MAX) return bankFilePath + ".lock";
  return FolderOf(bankFilePath) + ".kestrix-lock-" + Hex(Fnv1a(base));
}

std::string BankBeingChangedText(const std::string& bankName, const std::string& host) {
  return "The bank " + bankName + " is being changed on " + host + "; try again.";
}

TNetworkLock::TNetworkLock(std::string lockPath, int waitMs, const TLockSeams& seams)
    : path_(std::move(lockPath)), seams_(seams) {
  record_ = "kestrix lock\nhost " + CleanHost(seams_.Host) + "\npid " + std::to_string(seams_.Pid) +
            "\ntime " + std::to_string(seams_.NowMs()) + "\nid " + Hex(RandomNumber()) + "\n";
  for (int waited = 0, quickTries = 0;;) {
    if (TryCreate()) break;
    if (unguarded_) return;
    const TSnapshot now = Look(path_);
    // Let go between the two looks: try again at once, but not forever (a name that is no file).
    if (!now.Exists && ++quickTries < 20) continue;
    if (const TLockRecord holder = ParseLockRecord(now.Text); holder.Parsed)
      holderHost_ = holder.Host;
    if (IsStale(now.Text, now.ModifiedMs) && TryTakeOver(now.Text)) break;
    if (waited >= waitMs) return;
    seams_.Sleep(PollMs);
    waited += PollMs;
  }
  held_ = true;
  {
    std::lock_guard guard(heldMutex);
    HeldHere().insert(path_);
  }
  RemoveLeftRecords();
  StartRefreshing();
}

void TNetworkLock::RemoveLeftRecords() const {
  // A holder killed while it let go (or took over) leaves its record under a name of its own,
  // which nobody looks for again. Those left by the dead go; a record is a few lines, and the
  // folder is a bank folder: a look at each is cheap.
  const std::string folder = FolderOf(path_);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                                ::closedir);
  if (!dir) return;
  std::vector<std::string> left;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.starts_with(".kestrix-gone-") || name.starts_with(".kestrix-break-"))
      left.push_back(folder + name);
  }
  for (const std::string& path : left) {
    const TSnapshot record = Look(path);
    if (record.Exists && IsStale(record.Text, record.ModifiedMs)) RemoveIfStill(path, record.Text);
  }
}

bool TNetworkLock::IsStale(const std::string& text, std::int64_t modifiedMs) const {
  if (seams_.NowMs() - modifiedMs > StaleAfterMs) return true;
  const TLockRecord holder = ParseLockRecord(text);
  if (!holder.Parsed || holder.Host != seams_.Host) return false;
  if (holder.Pid != seams_.Pid) return !seams_.ProcessAlive(holder.Pid);
  std::lock_guard guard(heldMutex);
  return !HeldHere().count(path_);  // left by an earlier process that had our pid
}

bool TNetworkLock::TryCreate() {
  TUniqueFd fd = CreateHolding(path_, record_, seams_.NowMs());
  if (!fd.IsOpen()) {
    // No file can be made here (a read-only share, a folder gone, a full disk): nor can a
    // change be, and the change's own write says why. Any other failure counts as a lock in the
    // way: SFTP, for one, has no word for "exists" and reports a general failure, which sshfs
    // passes on as EPERM.
    if (errno == EROFS || errno == EACCES || errno == ENOENT || errno == ENOTDIR ||
        errno == ENAMETOOLONG || errno == ENOSPC || errno == EDQUOT) {
      unguarded_ = true;
      held_ = true;
    }
    return false;
  }
  fd_ = std::move(fd);
  return true;
}

bool TNetworkLock::TryTakeOver(const std::string& staleRecord) {
  // Only the one who makes this file removes that stale lock. It is named after the stale
  // lock's contents (every record carries a random id), so that one who comes late, having seen
  // the same stale lock, finds either this file or a lock that is not the stale one any more.
  const std::string breaker =
      FolderOf(path_) + ".kestrix-break-" + Hex(Fnv1a(BaseOf(path_) + '\n' + staleRecord));
  const TUniqueFd fd = CreateHolding(breaker, record_, seams_.NowMs());
  if (!fd.IsOpen()) {
    // Another is taking over; unless it died doing so, which leaves its file behind as stale as
    // a lock it held.
    const TSnapshot other = Look(breaker);
    const bool dead = other.Exists && IsStale(other.Text, other.ModifiedMs);
    if (dead) RemoveIfStill(breaker, other.Text);
    return false;
  }
  {
    std::lock_guard guard(heldMutex);
    HeldHere().insert(breaker);
  }
  bool taken = false;
  // The lock may have been let go or taken over since it was seen: only that same stale lock
  // goes.
  const TSnapshot again = Look(path_);
  if (again.Exists && again.Text == staleRecord && IsStale(again.Text, again.ModifiedMs) &&
      RemoveIfStill(path_, staleRecord))
    taken = TryCreate();  // one who simply found the place empty may be first: then we wait
  RemoveIfStill(breaker, record_);
  std::lock_guard guard(heldMutex);
  HeldHere().erase(breaker);
  return taken;
}

void TNetworkLock::Refresh() {
  if (held_ && fd_.IsOpen()) SetTime(fd_.Get(), seams_.NowMs());
}

void TNetworkLock::StartRefreshing() {
  if (!fd_.IsOpen()) return;
  refresher_ = std::thread([this] {
    std::unique_lock lock(refreshMutex_);
    while (!refreshWake_.wait_for(lock, std::chrono::milliseconds(RefreshEveryMs),
                                  [this] { return stopRefreshing_; }))
      Refresh();
  });
}

TNetworkLock::~TNetworkLock() {
  if (refresher_.joinable()) {
    {
      std::lock_guard guard(refreshMutex_);
      stopRefreshing_ = true;
    }
    refreshWake_.notify_all();
    refresher_.join();
  }
  if (!held_ || unguarded_) return;
  fd_.Reset();
  // A lock taken over from us (we were stuck past the stale time) is the new holder's: it stays.
  RemoveIfStill(path_, record_);
  std::lock_guard guard(heldMutex);
  HeldHere().erase(path_);
}

}  // namespace kestrix
