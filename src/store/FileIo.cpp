#include "store/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

bool TReadFile::Open(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return false;
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  mtime_ = st.st_mtime;
  return true;
}

void TReadFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = position_ = 0;
  mtime_ = 0;
}

bool TReadFile::ReadExact(void* buffer, std::size_t count) {
  if (fd_ < 0 || count > Remaining()) return false;
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(position_ + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // the file shrank under us
    done += static_cast<std::size_t>(got);
  }
  position_ += count;
  return true;
}

bool TReadFile::Seek(std::uint64_t position) {
  if (fd_ < 0 || position > size_) return false;
  position_ = position;
  return true;
}

TAtomicFile::TAtomicFile(std::string targetPath) : target_(std::move(targetPath)) {
  std::string pattern = target_ + ".XXXXXX";
  fd_ = ::mkstemp(pattern.data());
  if (fd_ >= 0) {
    temp_ = pattern;
    ::fchmod(fd_, 0644);
  }
}

TAtomicFile::~TAtomicFile() { Discard(); }

void TAtomicFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool TAtomicFile::WriteAt(std::uint64_t offset, const void* data, std::size_t count) {
  if (fd_ < 0 || failed_) return false;
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_ = true;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool TAtomicFile::Write(const void* data, std::size_t count) {
  if (fd_ < 0 || failed_) return false;
  off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) {
    failed_ = true;
    return false;
  }
  return WriteAt(static_cast<std::uint64_t>(end), data, count);
}

bool TAtomicFile::Commit() {
  if (fd_ < 0 || failed_) {
    Discard();
    return false;
  }
  bool ok = ::fsync(fd_) == 0;
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  if (ok && ::rename(temp_.c_str(), target_.c_str()) == 0) {
    temp_.clear();
    return true;
  }
  Discard();
  return false;
}

bool WriteFileAtomically(const std::string& path, const void* bytes, std::size_t count) {
  TAtomicFile file(path);
  return file.Write(bytes, count) && file.Commit();
}

}  // namespace kestrix
