#include "platform/SpillBuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "base/FieldText.h"

namespace kestrix {

namespace {

// How much is moved between the file and memory at a time.
constexpr std::size_t PieceSize = 1 << 20;

// A new file in `folder` that no name leads to; -1 when none can be made there.
int UnnamedFileIn(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // The file system makes no unnamed files: a named one loses its name at once.
  std::string path = folder + "/kestrix-spill-XXXXXX";
  fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(path.c_str());
  return fd;
}

// Temporary data belongs in TMPDIR (else /tmp), on the local disk, rather than beside the
// clipboard file, which may lie in a shared folder where unnamed files cannot be made.
int UnnamedTempFile() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && *tmp) {
    const int fd = UnnamedFileIn(tmp);
    if (fd >= 0) return fd;
  }
  return UnnamedFileIn("/tmp");
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(fd, bytes, std::min(count, PieceSize));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

TSpillBuffer TSpillBuffer::Of(std::vector<std::uint8_t> bytes) {
  TSpillBuffer buffer;
  buffer.size_ = bytes.size();
  buffer.memory_ = std::move(bytes);
  return buffer;
}

TSpillBuffer::~TSpillBuffer() { Close(); }

TSpillBuffer::TSpillBuffer(TSpillBuffer&& other) noexcept
    : memoryLimit_(other.memoryLimit_),
      memory_(std::move(other.memory_)),
      fd_(std::move(other.fd_)),
      size_(other.size_),
      failed_(other.failed_),
      error_(other.error_) {
  other.size_ = 0;
  other.memory_.clear();
}

TSpillBuffer& TSpillBuffer::operator=(TSpillBuffer&& other) noexcept {
  if (this != &other) {
    Close();
    memoryLimit_ = other.memoryLimit_;
    memory_ = std::move(other.memory_);
    fd_ = std::move(other.fd_);
    size_ = other.size_;
    failed_ = other.failed_;
    error_ = other.error_;
    other.size_ = 0;
    other.memory_.clear();
  }
  return *this;
}

void TSpillBuffer::Close() { fd_.Reset(); }

void TSpillBuffer::Reserve(std::uint64_t size) {
  if (Spilled()) return;
  const std::uint64_t room = std::min<std::uint64_t>(size, memoryLimit_) + 1;
  try {
    memory_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(room, SIZE_MAX)));
  } catch (const std::bad_alloc&) {
    // A system that does not hand out address space ahead: the bytes grow as they come.
  }
}

bool TSpillBuffer::Spill() {
  fd_.Reset(UnnamedTempFile());
  if (!fd_.IsOpen() || !WriteAll(fd_.Get(), memory_.data(), memory_.size())) return false;
  std::vector<std::uint8_t>().swap(memory_);  // the memory goes back, not only its contents
  return true;
}

bool TSpillBuffer::Append(std::span<const std::uint8_t> bytes) {
  if (failed_) return false;
  if (!Spilled() && size_ + bytes.size() > memoryLimit_ && !Spill()) {
    failed_ = true;
    error_ = errno;
    return false;
  }
  if (Spilled()) {
    if (!WriteAll(fd_.Get(), bytes.data(), bytes.size())) {
      failed_ = true;
      error_ = errno;
      return false;
    }
  } else {
    try {
      memory_.insert(memory_.end(), bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
      failed_ = true;
      error_ = ENOMEM;
      return false;
    }
  }
  size_ += bytes.size();
  return true;
}

bool TSpillBuffer::ReadAt(std::uint64_t offset, void* out, std::size_t count) const {
  if (offset > size_ || count > size_ - offset) return false;
  if (!Spilled()) {
    std::copy_n(memory_.data() + offset, count, static_cast<std::uint8_t*>(out));
    return true;
  }
  auto* into = static_cast<std::uint8_t*>(out);
  while (count > 0) {
    const ssize_t got =
        ::pread(fd_.Get(), into, std::min(count, PieceSize), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool TSpillBuffer::ForEachPiece(
    const std::function<bool(std::span<const std::uint8_t>)>& take) const {
  if (!Spilled()) return memory_.empty() || take(memory_);
  std::vector<std::uint8_t> piece(
      static_cast<std::size_t>(std::min<std::uint64_t>(size_, PieceSize)));
  for (std::uint64_t at = 0; at < size_;) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(size_ - at, PieceSize));
    if (!ReadAt(at, piece.data(), count) || !take({piece.data(), count})) return false;
    at += count;
  }
  return true;
}

bool TSpillBuffer::TakeAll(std::vector<std::uint8_t>& out) {
  if (!Spilled()) {
    out = std::move(memory_);
    memory_.clear();
    size_ = 0;
    return true;
  }
  try {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(size_) + 1);
    bytes.resize(static_cast<std::size_t>(size_));
    if (!ReadAt(0, bytes.data(), bytes.size())) return false;
    out = std::move(bytes);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

TSpillBuffer::TFileView::~TFileView() {
  if (data_) munmap(const_cast<std::uint8_t*>(data_), size_);
}

void TSpillBuffer::MapFile(TFileView& view) const {
  if (!Spilled() || view.data_ || size_ == 0 || size_ > SIZE_MAX) return;
  void* mapped =
      mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_PRIVATE, fd_.Get(), 0);
  if (mapped == MAP_FAILED) return;
  view.data_ = static_cast<const std::uint8_t*>(mapped);
  view.size_ = static_cast<std::size_t>(size_);
}

bool IsValidUtf8(const TSpillBuffer& bytes) {
  if (!bytes.Spilled())
    return IsValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.Memory().data()),
                                        bytes.Memory().size()));
  // A sequence cut by the end of a piece is checked with the next one.
  std::string pending;
  const bool read = bytes.ForEachPiece([&](std::span<const std::uint8_t> piece) {
    pending.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    std::size_t whole = pending.size();
    for (std::size_t back = 1; back <= 3 && back <= pending.size(); ++back) {
      const auto byte = static_cast<std::uint8_t>(pending[pending.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      if (length > back) whole = pending.size() - back;
      break;
    }
    if (!IsValidUtf8(std::string_view(pending).substr(0, whole))) return false;
    pending.erase(0, whole);
    return true;
  });
  return read && IsValidUtf8(pending);
}

}  // namespace kestrix
