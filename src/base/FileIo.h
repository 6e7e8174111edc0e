#pragma once
// Small file helpers over POSIX: whole-file replacement through a temporary file, and a reader
// that knows how many bytes the file really holds.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/UniqueFd.h"

namespace kestrix {

bool FileExists(const std::string& path);
// Removes a file; a missing file is not a failure.
bool RemoveFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path);

// Bytes read through TReadFile by this process so far, on every thread: lets a test see what an
// operation read.
std::uint64_t FileBytesRead();

// What tells whether a file changed: its identity, size and modification time.
struct TFileStamp {
  bool Exists = false;
  std::uint64_t Device = 0, Inode = 0, Size = 0;
  std::int64_t Seconds = 0, Nanoseconds = 0;
  // The change time: a file rewritten in place with its old length and modification time put
  // back still tells it changed.
  std::int64_t ChangeSeconds = 0, ChangeNanoseconds = 0;
  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};
// The stamp of whatever `path` names now (a file of any kind); none when nothing is there.
TFileStamp StampOf(const std::string& path);

// A file opened for reading, with its size taken at open.
class TReadFile {
 public:
  TReadFile() = default;
  explicit TReadFile(const std::string& path) { Open(path); }
  ~TReadFile() { Close(); }
  TReadFile(const TReadFile&) = delete;
  TReadFile& operator=(const TReadFile&) = delete;

  // Opens a regular file (closing any file held before); false when it cannot be opened.
  bool Open(const std::string& path);
  // Why the last Open or ReadExact failed: the errno of the call that failed; 0 when the path
  // names something that is not a regular file, or when the file had fewer bytes than at open.
  int Error() const { return error_; }
  void Close();
  bool IsOpen() const { return fd_.IsOpen(); }
  std::uint64_t Size() const { return size_; }
  std::uint64_t Position() const { return position_; }
  std::uint64_t Remaining() const { return size_ - position_; }
  // Last-modification time, seconds since the epoch.
  std::int64_t ModifiedTime() const { return stamp_.Seconds; }
  // The open file's stamp, taken at open.
  const TFileStamp& Stamp() const { return stamp_; }

  // Reads exactly `count` bytes, or returns false having read nothing that counts.
  bool ReadExact(void* buffer, std::size_t count);
  bool Seek(std::uint64_t position);
  // Up to `count` bytes at `position`, within the size taken at open and what the file holds
  // now (fewer when it was cut short since); the position stays. Safe from several threads.
  std::size_t ReadAt(std::uint64_t position, void* buffer, std::size_t count) const;
  bool Skip(std::uint64_t count) { return count <= Remaining() && Seek(position_ + count); }

 private:
  TUniqueFd fd_;
  int error_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  TFileStamp stamp_;
};

// "Cannot read PATH: REASON", the reason being strerror's text of `error` (TReadFile::Error);
// for 0, that the file ended before the bytes it was opened with.
std::string CannotReadText(const std::string& path, int error);

// Our temporary files are named `prefix` + six letters or digits. One made by
// CreateLockedTempFile carries an advisory lock for as long as its writer keeps it open, so that a
// file whose writer was killed can be told from one still being written, also by another process
// on another machine sharing the folder.
inline constexpr char TempFilePrefix[] = ".kestrix-";

// Creates a new file in `directory` (ending in "/") with permissions `mode` less the umask, locked
// until the returned descriptor is closed; its path goes to `path`. -1, with errno set, when it
// cannot be made.
int CreateLockedTempFile(const std::string& directory, const std::string& prefix, unsigned mode,
                         std::string& path);
// The names in a folder, read once. At a start several sweeps each look for their own kind of
// file in the local bank folder; with thousands of banks each reading of that folder costs more
// than all else they do, so they share one. A name read earlier may be gone by the time it is
// used: whoever acts on one checks the file itself first, as with a name read just now.
struct TFolderEntry {
  std::string Name;
  unsigned char Type;  // d_type; DT_UNKNOWN where the file system does not tell
};
using TFolderListing = std::vector<TFolderEntry>;
// Empty when the folder cannot be read. "." and ".." are left out.
TFolderListing ListFolder(const std::string& directory);
// Calls `visit` with each name in `directory` and its d_type: from `listing` where the folder was
// read already, or from the folder itself.
void ForEachFolderName(const std::string& directory, const TFolderListing* listing,
                       const std::function<void(const char* name, unsigned char type)>& visit);

// Removes the files `prefix` + six letters or digits in `directory` (ending in "/") whose writer
// has gone: those no process holds the lock of. A file that cannot be opened or locked is left
// alone.
void RemoveDeadTempFiles(const std::string& directory, const std::string& prefix,
                         const TFolderListing* listing = nullptr);

// Writes a file whole: the bytes go to a temporary file beside the target, which replaces the
// target only at Commit(). Without a successful Commit() the temporary file is removed and the
// target is left as it was.
//
// A symbolic link is followed: the file it points to is replaced and the link stays. The new file
// keeps the replaced file's permissions and, where the process may, its owner and group; a new
// file gets 0666 less the umask. A file the user cannot write is not replaced. When the folder
// takes no new file but the file itself is writable, the bytes are written over the file in place
// (no longer all-or-nothing: the only way to save in such a folder). Such a write gathers the new
// bytes apart (an unnamed file in $TMPDIR) until Commit, which first reserves the new length, so
// that a full disk fails with the old file untouched; it then spoils the old signature, writes
// the rest, and the first bytes (the header) last, so that a write cut short leaves a file every
// reader refuses rather than an old header over new bytes. Writing a folder first clears away
// the temporary files that killed writers left there.
class TAtomicFile {
 public:
  explicit TAtomicFile(std::string targetPath);
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  bool IsOpen() const { return fd_.IsOpen(); }
  bool Write(const void* data, std::size_t count);
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t count);
  bool Commit();
  // After a failed Commit of an in-place write: the file was already changed when the write
  // failed, so it holds neither the old contents nor the new ones.
  bool Damaged() const { return damaged_; }
  // Why the file could not be written: the errno of the first call that failed (ENOSPC for a
  // write that took no bytes, EACCES for a file the user may not write); 0 while none failed.
  int Error() const { return error_; }

 private:
  void Discard();
  bool CommitInPlace();
  std::string target_;
  std::string temp_;
  TUniqueFd fd_;
  bool failed_ = false;
  bool inPlace_ = false;
  TUniqueFd stage_;  // in-place writes: the new bytes, gathered apart until Commit
  bool damaged_ = false;
  int error_ = 0;
  std::uint64_t end_ = 0;
};

// Replaces `path` whole with `bytes`.
// False, with errno set to why (TAtomicFile::Error), when the file could not be replaced.
bool WriteFileAtomically(const std::string& path, const void* bytes, std::size_t count);
// Why a write failed, as the system says it ("No space left on device"); empty for 0.
std::string ErrorText(int error);

}  // namespace kestrix
