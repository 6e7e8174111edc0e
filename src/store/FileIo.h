#pragma once
// Small file helpers over POSIX: whole-file replacement through a temporary file, and a reader
// that knows how many bytes the file really holds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

bool FileExists(const std::string& path);
// Removes a file; a missing file is not a failure.
bool RemoveFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path);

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
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  std::uint64_t Size() const { return size_; }
  std::uint64_t Position() const { return position_; }
  std::uint64_t Remaining() const { return size_ - position_; }
  // Last-modification time, seconds since the epoch.
  std::int64_t ModifiedTime() const { return mtime_; }

  // Reads exactly `count` bytes, or returns false having read nothing that counts.
  bool ReadExact(void* buffer, std::size_t count);
  bool Seek(std::uint64_t position);
  bool Skip(std::uint64_t count) { return count <= Remaining() && Seek(position_ + count); }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::int64_t mtime_ = 0;
};

// Writes a file whole: the bytes go to a temporary file beside the target, which replaces the
// target only at Commit(). Without a successful Commit() the temporary file is removed and the
// target is left as it was.
class TAtomicFile {
 public:
  explicit TAtomicFile(std::string targetPath);
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  bool Write(const void* data, std::size_t count);
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t count);
  bool Commit();

 private:
  void Discard();
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool failed_ = false;
};

// Replaces `path` whole with `bytes`.
bool WriteFileAtomically(const std::string& path, const void* bytes, std::size_t count);

}  // namespace kestrix
