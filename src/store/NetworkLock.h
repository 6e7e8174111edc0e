#pragma once
// A lock that holds between machines sharing a folder over the network (SMB, NFS, sshfs), where
// flock(2) is kept by each client apart. The lock is a file made with O_CREAT|O_EXCL, which the
// server decides once for all clients; it names its holder (host, pid, time) so that a holder
// that died does not keep it forever:
//  - a holder on this host whose process is gone has left it: it is taken over at once;
//  - a lock file not refreshed (its modification time, set by the holder) for StaleAfterMs is
//    taken over from any host, since a pid of another host cannot be looked up.
// Taking over is serialised by a second lock file named after the stale lock's contents, so that
// of two processes that found the same stale lock only one removes it, and none removes the
// fresh lock another made in its place.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/UniqueFd.h"

namespace kestrix {

// What the lock asks of the system, replaceable by a test: the clock, the host and process it
// runs as, whether a process of this host lives, and waiting.
struct TLockSeams {
  std::function<std::int64_t()> NowMs;  // wall clock, milliseconds since the epoch
  std::function<bool(std::int64_t pid)> ProcessAlive;
  std::function<void(int ms)> Sleep;
  std::string Host;
  std::int64_t Pid = 0;

  static TLockSeams System();
};

class TNetworkLock {
 public:
  static constexpr std::int64_t StaleAfterMs = 30000;
  // How often a holder refreshes its lock while it holds it.
  // Often enough that a network client's cached view of the time (sshfs keeps one for up to
  // 20 s) does not make a held lock look stale.
  static constexpr int RefreshEveryMs = 5000;
  // How long a taker waits between two tries.
  static constexpr int PollMs = 25;

  // Takes the lock file `lockPath`, waiting up to `waitMs` for another holder to let it go.
  // Where the folder takes no file at all, changes go on unguarded, as they would without this
  // lock (they fail there on their own), and Held() is true.
  explicit TNetworkLock(std::string lockPath, int waitMs = 2000,
                        const TLockSeams& seams = TLockSeams::System());
  ~TNetworkLock();
  TNetworkLock(const TNetworkLock&) = delete;
  TNetworkLock& operator=(const TNetworkLock&) = delete;

  bool Held() const { return held_; }
  // When refused: the host the holder named (empty if it named none yet).
  const std::string& HolderHost() const { return holderHost_; }
  // Sets the lock file's time to now, as the holder's own thread does every RefreshEveryMs.
  void Refresh();

 private:
  // Whether a lock file holding `text`, last refreshed at `modifiedMs`, was left by its holder.
  // The break files of a take-over follow the same rule.
  bool IsStale(const std::string& text, std::int64_t modifiedMs) const;
  bool TryCreate();
  bool TryTakeOver(const std::string& staleRecord);
  // Removes the records that holders killed while letting go left in the folder.
  void RemoveLeftRecords() const;
  void StartRefreshing();

  std::string path_;
  TLockSeams seams_;
  std::string record_;  // what this holder wrote into the file
  TUniqueFd fd_;
  bool held_ = false;
  bool unguarded_ = false;
  std::string holderHost_;

  std::mutex refreshMutex_;
  std::condition_variable refreshWake_;
  bool stopRefreshing_ = false;
  std::thread refresher_;
};

// What a lock file holds, as read back: empty fields when it could not be read or parsed (a
// file its maker has not yet written, say).
struct TLockRecord {
  std::string Host;
  std::int64_t Pid = 0;
  std::int64_t TimeMs = 0;
  bool Parsed = false;
};
TLockRecord ParseLockRecord(const std::string& text);

// Lets go what holders on this host left at `lockPath` and beside it when they were killed (the
// lock, the records of a let-go or a take-over), as the next taker would, so that other machines
// need not wait for it to go stale. A lock still held, here or elsewhere, stays; a folder holding
// none of those files is only read.
void RemoveDeadHoldersLock(const std::string& lockPath);

// The lock file of a bank: beside its bank file, named after it.
std::string BankLockFilePath(const std::string& bankFilePath);
// What is said when a shared bank is being changed by another program, here or elsewhere.
std::string BankBeingChangedText(const std::string& bankName, const std::string& host);

}  // namespace kestrix
