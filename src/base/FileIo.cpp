#include "base/FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

namespace kestrix {

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool RenameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
  TReadFile file(path);
  if (!file.IsOpen()) return std::nullopt;
  std::vector<std::uint8_t> bytes(file.Size());
  if (!file.ReadExact(bytes.data(), bytes.size())) return std::nullopt;
  return bytes;
}

namespace {

std::atomic<std::uint64_t> bytesRead{0};

TFileStamp StampFrom(const struct stat& info) {
  return {true,
          static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size),
          info.st_mtim.tv_sec,
          info.st_mtim.tv_nsec,
          info.st_ctim.tv_sec,
          info.st_ctim.tv_nsec};
}

}  // namespace

std::uint64_t FileBytesRead() { return bytesRead.load(std::memory_order_relaxed); }

TFileStamp StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return StampFrom(info);
}

bool TReadFile::Open(const std::string& path) {
  Close();
  // Never blocks: a named pipe or a device in place of a file is refused below, not waited on.
  fd_.Reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd_.IsOpen()) {
    error_ = errno;
    return false;
  }
  struct stat st {};
  const bool statted = ::fstat(fd_.Get(), &st) == 0;
  if (!statted || !S_ISREG(st.st_mode)) {
    const int error = statted ? 0 : errno;
    Close();
    error_ = error;
    return false;
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  stamp_ = StampFrom(st);
  return true;
}

void TReadFile::Close() {
  fd_.Reset();
  error_ = 0;
  size_ = position_ = 0;
  stamp_ = {};
}

bool TReadFile::ReadExact(void* buffer, std::size_t count) {
  if (!fd_.IsOpen() || count > Remaining()) return false;
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t got =
        ::pread(fd_.Get(), out + done, count - done, static_cast<off_t>(position_ + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error_ = got < 0 ? errno : 0;  // 0: the file shrank under us
      return false;
    }
    done += static_cast<std::size_t>(got);
    bytesRead.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
  }
  position_ += count;
  return true;
}

std::size_t TReadFile::ReadAt(std::uint64_t position, void* buffer, std::size_t count) const {
  if (!fd_.IsOpen() || position >= size_) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - position));
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd_.Get(), out + done, count - done, static_cast<off_t>(position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the file shrank under us: it ends here
    done += static_cast<std::size_t>(got);
    bytesRead.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
  }
  return done;
}

bool TReadFile::Seek(std::uint64_t position) {
  if (!fd_.IsOpen() || position > size_) return false;
  position_ = position;
  return true;
}

std::string CannotReadText(const std::string& path, int error) {
  return "Cannot read " + path + ": " +
         (error ? std::string(std::strerror(error))
                : "the file is shorter than when it was opened");
}

namespace {

constexpr std::size_t TempNameTail = 6;

bool IsTempName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + TempNameTail || name.substr(0, prefix.size()) != prefix)
    return false;
  for (char c : name.substr(prefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string RandomTail() {
  static constexpr char Letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint8_t random[TempNameTail];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    static std::mt19937_64 fallback(std::random_device{}());
    for (auto& byte : random) byte = static_cast<std::uint8_t>(fallback());
  }
  std::string tail;
  for (std::uint8_t byte : random) tail += Letters[byte % (sizeof Letters - 1)];
  return tail;
}

// An advisory lock over the whole file, owned by the open file description: it lasts until that
// descriptor is closed, and a check from the same process through another descriptor sees it.
bool TryLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// "dir/" of a path; "./" for a bare name.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// The file a chain of symbolic links ends at (the path itself when it is not a link). A link
// that points nowhere yet names the file to create.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) break;
    target.resize(static_cast<std::size_t>(length));
    path = target[0] == '/' ? target : DirectoryOf(path) + target;
  }
  return path;
}

void SyncDirectory(const std::string& directory) {
  const TUniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) return;
  ::fsync(fd.Get());  // some file systems cannot sync a directory; the rename itself has been made
}

}  // namespace

int CreateLockedTempFile(const std::string& directory, const std::string& prefix, unsigned mode,
                         std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = directory + prefix + RandomTail();
    TUniqueFd fd(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.IsOpen()) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Where the file system has no locks the file is made all the same; nobody can then take it
    // for a dead writer's.
    const bool locked = TryLock(fd.Get(), F_WRLCK);
    // Refused because another process holds a lock on it: that is another writer's sweep, which
    // found the file before it was locked, took it for a dead writer's and removes it now. Make
    // another (were this one kept, its writer would fill a file that has no name any more).
    if (!locked && (errno == EAGAIN || errno == EACCES)) continue;
    // A sweep may have found the file before it was locked and removed it: make another.
    struct stat held {
    }, named{};
    if (locked && (::fstat(fd.Get(), &held) != 0 || ::stat(candidate.c_str(), &named) != 0 ||
                   held.st_ino != named.st_ino || held.st_dev != named.st_dev))
      continue;
    path = candidate;
    return fd.Release();
  }
  errno = EEXIST;
  return -1;
}

void ForEachFolderName(const std::string& directory, const TFolderListing* listing,
                       const std::function<void(const char* name, unsigned char type)>& visit) {
  if (listing) {
    for (const TFolderEntry& entry : *listing) visit(entry.Name.c_str(), entry.Type);
    return;
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  while (const dirent* entry = dir ? ::readdir(dir.get()) : nullptr) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    visit(entry->d_name, entry->d_type);
  }
}

TFolderListing ListFolder(const std::string& directory) {
  TFolderListing names;
  ForEachFolderName(directory, nullptr, [&](const char* name, unsigned char type) {
    names.push_back({name, type});
  });
  return names;
}

void RemoveDeadTempFiles(const std::string& directory, const std::string& prefix,
                         const TFolderListing* listing) {
  const TUniqueFd dirFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dirFd.IsOpen()) return;
  ForEachFolderName(directory, listing, [&](const char* name, unsigned char) {
    if (!IsTempName(name, prefix)) return;
    const TUniqueFd fd(::openat(dirFd.Get(), name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.IsOpen()) return;
    struct stat held {
    }, named{};
    // A read lock is refused while the writer holds its write lock; granted, the writer is gone.
    if (::fstat(fd.Get(), &held) == 0 && S_ISREG(held.st_mode) && TryLock(fd.Get(), F_RDLCK) &&
        ::fstatat(dirFd.Get(), name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
      ::unlinkat(dirFd.Get(), name, 0);
    }
  });
}

TAtomicFile::TAtomicFile(std::string targetPath) : target_(FollowLinks(std::move(targetPath))) {
  struct stat old {};
  // Only a regular file passes on its permissions; a named pipe or the like in its place is
  // replaced.
  const bool exists = ::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
    error_ = errno;
    return;  // a file the user marked read-only stays as it is
  }
  const std::string directory = DirectoryOf(target_);
  RemoveDeadTempFiles(directory, TempFilePrefix);
  // Made with no more rights than the old file had, so that nobody can open it in between.
  fd_.Reset(
      CreateLockedTempFile(directory, TempFilePrefix, exists ? old.st_mode & 0777u : 0666u, temp_));
  if (fd_.IsOpen()) {
    if (exists) {
      // Owner and group where the process may give them; else the group alone; else the file is
      // the writer's, as any new file would be.
      if (::fchown(fd_.Get(), old.st_uid, old.st_gid) != 0 &&
          ::fchown(fd_.Get(), static_cast<uid_t>(-1), old.st_gid) != 0) {
        errno = 0;
      }
      ::fchmod(fd_.Get(), old.st_mode & 07777);  // after chown, which clears the set-id bits
    }
    return;
  }
  error_ = errno;
  if (exists && (errno == EACCES || errno == EPERM)) {
    fd_.Reset(::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd_.IsOpen() && (::fstat(fd_.Get(), &st) != 0 || !S_ISREG(st.st_mode))) fd_.Reset();
    inPlace_ = fd_.IsOpen();
    if (inPlace_) {
      error_ = 0;
      const char* tmp = std::getenv("TMPDIR");
      stage_.Reset(::open(tmp && *tmp ? tmp : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
      if (!stage_.IsOpen()) {
        error_ = errno;
        Discard();  // nowhere to gather the bytes: the old file stays as it is
      }
    }
  }
}

TAtomicFile::~TAtomicFile() { Discard(); }

void TAtomicFile::Discard() {
  stage_.Reset();
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());  // while the lock is still held, so no sweep can race us
    temp_.clear();
  }
  fd_.Reset();
}

namespace {
constexpr std::size_t WritePiece = std::size_t{1} << 20;
}  // namespace

bool TAtomicFile::WriteAt(std::uint64_t offset, const void* data, std::size_t count) {
  if (!fd_.IsOpen() || failed_) return false;
  const int into = inPlace_ ? stage_.Get() : fd_.Get();
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < count) {
    // In pieces: one write of tens of megabytes dirties them all before the kernel paces the
    // writer, and then stalls it for many times what the same bytes cost a piece at a time
    // (31 MB: about 0.1 s at once, 0.01 s in 1 MiB pieces, on ext4).
    const std::size_t piece = std::min(count - done, WritePiece);
    ssize_t put = ::pwrite(into, in + done, piece, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_ = true;
      error_ = put < 0 ? errno : ENOSPC;
      return false;
    }
    // A whole piece of a file that Commit syncs is sent to the disk at once, not left for the
    // sync: the disk writes it while the writer goes on (writing more, or making what comes
    // next), and the sync at the end waits for the last pieces alone (69 MB: 0.06 s rather than
    // 0.08 s written in one go, 0.14 s rather than 0.18 s with 0.1 s of other work half way,
    // on ext4). Small writes never start it: their pages would be sent out half filled.
    if (!inPlace_ && static_cast<std::size_t>(put) == WritePiece)
      ::sync_file_range(into, static_cast<off_t>(offset + done), static_cast<off_t>(put),
                        SYNC_FILE_RANGE_WRITE);
    done += static_cast<std::size_t>(put);
  }
  end_ = std::max(end_, offset + count);
  return true;
}

bool TAtomicFile::Write(const void* data, std::size_t count) { return WriteAt(end_, data, count); }

bool TAtomicFile::Commit() {
  if (!fd_.IsOpen() || failed_) {
    Discard();
    return false;
  }
  if (inPlace_) {
    const bool ok = CommitInPlace();
    if (!ok && !error_) error_ = errno ? errno : EIO;
    Discard();
    return ok;
  }
  // Renamed while still open and locked: closed first, a sweep could take it for a dead one.
  if (::fsync(fd_.Get()) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
    error_ = errno;
    Discard();
    return false;
  }
  temp_.clear();
  SyncDirectory(DirectoryOf(target_));
  return fd_.Close();
}

namespace {

// Copies `count` bytes at `offset` from one file to the same place in another.
bool CopyRange(int from, int to, std::uint64_t offset, std::uint64_t count) {
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1 << 20)));
  while (count > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
    const ssize_t got = ::pread(from, buffer.data(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(got)) {
      const ssize_t put = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got) - done,
                                   static_cast<off_t>(offset + done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += static_cast<std::size_t>(put);
    }
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::uint64_t>(got);
  }
  return true;
}

// The first bytes, where our files keep their signature and header: written last.
constexpr std::uint64_t HeadBytes = 4096;

}  // namespace

bool TAtomicFile::CommitInPlace() {
  // Room first: a disk too full for the new length fails here, with the old file untouched.
  // Where the file system cannot reserve, the write goes ahead as it always did.
  if (end_ > 0 && ::fallocate(fd_.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(end_)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    return false;
  const std::uint64_t head = std::min(end_, HeadBytes);
  // From here on the old file changes. Its signature goes first, so that whatever stops this
  // write leaves a file no reader takes for a whole one; the new head comes last.
  static constexpr char Spoiled[16] = {};
  damaged_ = true;
  if (::pwrite(fd_.Get(), Spoiled, sizeof Spoiled, 0) != static_cast<ssize_t>(sizeof Spoiled) ||
      ::fsync(fd_.Get()) != 0 || !CopyRange(stage_.Get(), fd_.Get(), head, end_ - head) ||
      ::fsync(fd_.Get()) != 0 || !CopyRange(stage_.Get(), fd_.Get(), 0, head) ||
      ::ftruncate(fd_.Get(), static_cast<off_t>(end_)) != 0 || ::fsync(fd_.Get()) != 0)
    return false;
  damaged_ = false;
  return true;
}

bool WriteFileAtomically(const std::string& path, const void* bytes, std::size_t count) {
  int error = 0;
  {
    TAtomicFile file(path);
    if (file.Write(bytes, count) && file.Commit()) return true;
    error = file.Error() ? file.Error() : EIO;
  }  // the temporary file goes first, which may change errno
  errno = error;
  return false;
}

std::string ErrorText(int error) { return error ? std::strerror(error) : std::string(); }

}  // namespace kestrix
