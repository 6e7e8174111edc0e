#pragma once
// The bytes of one clipboard type as they arrive: held in memory while they are few, and in an
// unnamed temporary file once they pass the memory allowed, so that a large type (or an owner
// that never stops sending) costs disk rather than memory. The file has no name from the start
// (or loses it at once where the file system cannot make unnamed files), so nothing of it
// outlives the process, however that ends. Plain C++.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/UniqueFd.h"

namespace kestrix {

class TSpillBuffer {
 public:
  // Everything in memory.
  TSpillBuffer() = default;
  // Up to `memoryLimit` bytes in memory; past that all of them go to the file.
  explicit TSpillBuffer(std::size_t memoryLimit) : memoryLimit_(memoryLimit) {}
  // Bytes already in memory, kept there.
  static TSpillBuffer Of(std::vector<std::uint8_t> bytes);
  ~TSpillBuffer();
  TSpillBuffer(TSpillBuffer&& other) noexcept;
  TSpillBuffer& operator=(TSpillBuffer&& other) noexcept;
  TSpillBuffer(const TSpillBuffer&) = delete;
  TSpillBuffer& operator=(const TSpillBuffer&) = delete;

  // Room made ahead for `size` bytes (and the zero a text may take), as far as they would stay in
  // memory: saves copying a growing type again and again. Address space only: pages the bytes
  // never fill take no memory.
  void Reserve(std::uint64_t size);
  // False when the bytes could not be kept (no temporary file, a full disk): the buffer is then
  // of no use and stays failed.
  bool Append(std::span<const std::uint8_t> bytes);

  // Why the bytes could not be kept (an errno: ENOSPC for a full disk, ENOMEM); 0 while they were.
  int Error() const { return error_; }
  std::uint64_t Size() const { return size_; }
  bool Spilled() const { return fd_.IsOpen(); }
  // The bytes, while they are in memory (empty once spilled).
  const std::vector<std::uint8_t>& Memory() const { return memory_; }

  // Reads `count` bytes from `offset`; false past the end or when the file cannot be read.
  bool ReadAt(std::uint64_t offset, void* out, std::size_t count) const;
  // Hands the bytes to `take` in order, a bounded piece at a time; false when a read fails or
  // `take` refuses a piece.
  bool ForEachPiece(const std::function<bool(std::span<const std::uint8_t>)>& take) const;
  // All the bytes in memory, with room for one more, for a conversion that needs them whole: the
  // memory itself when they are there (the buffer is then empty), else read back from the file.
  // False when they cannot be had (the buffer is left as it was).
  bool TakeAll(std::vector<std::uint8_t>& out);

  // The bytes kept in the file, mapped for reading: the page cache holds them, not the process.
  // Empty when they are in memory or cannot be mapped; valid while the view and the buffer live
  // and nothing is appended.
  class TFileView {
   public:
    TFileView() = default;
    ~TFileView();
    TFileView(const TFileView&) = delete;
    TFileView& operator=(const TFileView&) = delete;
    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

   private:
    friend class TSpillBuffer;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
  };
  void MapFile(TFileView& view) const;

 private:
  bool Spill();
  void Close();
  std::size_t memoryLimit_ = SIZE_MAX;
  std::vector<std::uint8_t> memory_;
  TUniqueFd fd_;
  std::uint64_t size_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

// Whether the bytes are UTF-8 throughout, read a piece at a time.
bool IsValidUtf8(const TSpillBuffer& bytes);

}  // namespace kestrix
