#pragma once
// Stand-in for movable global memory blocks: reference-counted byte blocks with identity.
// A handle compares by identity; a default handle is "none" (0), and Sentinel() is a distinct
// value that never names a real block (the viewer uses it to mean "nothing cached yet").
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrix {

class THandle {
 public:
  THandle() = default;

  // A new zero-filled block of `size` bytes; none when there is not enough memory.
  static THandle Alloc(std::size_t size);
  // A new block holding a copy of the given bytes; none when there is not enough memory.
  static THandle FromBytes(const void* data, std::size_t size);
  // A block that takes over `bytes` without copying them.
  static THandle Adopt(std::vector<std::uint8_t>&& bytes);
  static THandle Sentinel();

  bool IsNone() const { return !block_; }
  bool IsSentinel() const;
  // True for a handle that names a real block.
  explicit operator bool() const { return block_ && !IsSentinel(); }

  std::size_t Size() const;
  std::uint8_t* Data();
  const std::uint8_t* Data() const;
  // The block's bytes; empty for none and the sentinel.
  const std::vector<std::uint8_t>& Bytes() const;

  // Drops this reference; the handle becomes none.
  void Free() { block_.reset(); }

  friend bool operator==(const THandle& a, const THandle& b) { return a.block_ == b.block_; }

 private:
  explicit THandle(std::shared_ptr<std::vector<std::uint8_t>> block) : block_(std::move(block)) {}
  std::shared_ptr<std::vector<std::uint8_t>> block_;
};

}  // namespace kestrix
