#include "base/MemoryBlock.h"

#include <cstring>
#include <new>

namespace kestrix {

namespace {
const std::shared_ptr<std::vector<std::uint8_t>>& SentinelBlock() {
  static const auto block = std::make_shared<std::vector<std::uint8_t>>();
  return block;
}
const std::vector<std::uint8_t>& EmptyBytes() {
  static const std::vector<std::uint8_t> empty;
  return empty;
}
}  // namespace

THandle THandle::Alloc(std::size_t size) {
  try {
    return THandle(std::make_shared<std::vector<std::uint8_t>>(size, 0));
  } catch (const std::bad_alloc&) {
    return THandle();
  }
}

THandle THandle::FromBytes(const void* data, std::size_t size) {
  THandle handle = Alloc(size);
  if (handle && size) std::memcpy(handle.Data(), data, size);
  return handle;
}

THandle THandle::Adopt(std::vector<std::uint8_t>&& bytes) {
  try {
    return THandle(std::make_shared<std::vector<std::uint8_t>>(std::move(bytes)));
  } catch (const std::bad_alloc&) {
    return THandle();
  }
}

THandle THandle::Sentinel() { return THandle(SentinelBlock()); }

bool THandle::IsSentinel() const { return block_ == SentinelBlock(); }

std::size_t THandle::Size() const { return *this ? block_->size() : 0; }

std::uint8_t* THandle::Data() { return *this ? block_->data() : nullptr; }
const std::uint8_t* THandle::Data() const { return *this ? block_->data() : nullptr; }

const std::vector<std::uint8_t>& THandle::Bytes() const { return *this ? *block_ : EmptyBytes(); }

}  // namespace kestrix
