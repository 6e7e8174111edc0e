#pragma once
// One writer per clipboard file: the manager while it captures into or edits a clipboard, the
// launcher and kbank while they store one. Each takes this lock first and gives up, with a
// notice, when another process holds it, so two writers never tear a file and a refused copy
// changes nothing.
//
// The lock is advisory and per user and machine: a file in the user's runtime directory named
// after the clipboard file's folder (device and inode, however the path is spelled) and file
// name. The clipboard files themselves are replaced by renames, so they cannot carry the lock.
#include <string>

namespace kestrix {

class TClipWriteLock {
 public:
  // Takes the lock of the clipboard file `clipFilePath` without waiting. Holders in one process
  // share it: the process's own commands are kept apart by the enabling rules.
  explicit TClipWriteLock(const std::string& clipFilePath);
  ~TClipWriteLock();
  TClipWriteLock(const TClipWriteLock&) = delete;
  TClipWriteLock& operator=(const TClipWriteLock&) = delete;

  // False when another process holds the lock. Where no lock can be made (no runtime
  // directory can be written, the folder is gone) writing goes on unguarded, as it would
  // without this lock, and Held() is true.
  bool Held() const { return held_; }

 private:
  std::string key_;
  bool held_ = false;
};

// The lock file of a clipboard file: where another program (or a test) takes the same lock with
// flock(2). Empty when the file's folder cannot be found.
std::string ClipLockFilePath(const std::string& clipFilePath);

// Removes the lock files nobody holds: those a process that was killed while writing left
// behind. Held ones stay.
void RemoveReleasedClipLocks();

// What the launcher says when a clipboard it would store is being written by the manager.
std::string ClipBeingChangedText(int number);
// What the manager says when a clipboard it would capture into or edit is being written by the
// launcher or kbank.
std::string ClipBeingWrittenText(int number);

}  // namespace kestrix
