#include "store/ContentsCache.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace kestrix {

std::size_t ParseCacheBudget(const char* megabytes) {
  if (!megabytes || !*megabytes) return DefaultCacheBudget;
  for (const char* c = megabytes; *c; ++c)
    if (*c < '0' || *c > '9') return DefaultCacheBudget;
  errno = 0;
  const unsigned long long value = std::strtoull(megabytes, nullptr, 10);
  // More than the address space holds is as good as no limit.
  if (errno == ERANGE || value > (SIZE_MAX >> 20)) return SIZE_MAX;
  return static_cast<std::size_t>(value) << 20;
}

std::size_t CacheBudgetFromEnvironment() {
  return ParseCacheBudget(std::getenv("KESTRIX_CACHE_MB"));
}

void TContentsCache::SetBudget(std::size_t bytes) {
  budget_ = bytes;
  Trim();
}

const TClipContents* TContentsCache::Find(const std::string& path, const TFileStamp& stamp) {
  const auto found = byPath_.find(path);
  if (found == byPath_.end()) return nullptr;
  if (!(found->second->Stamp == stamp)) {
    Erase(found->second);
    return nullptr;
  }
  entries_.splice(entries_.begin(), entries_, found->second);
  return &entries_.front().Contents;
}

void TContentsCache::Put(const std::string& path, const TFileStamp& stamp, TClipContents contents) {
  Forget(path);
  const std::size_t bytes = contents.Bytes() + sizeof(TEntry) + path.size();
  entries_.push_front({path, stamp, std::move(contents), bytes});
  byPath_[path] = entries_.begin();
  bytes_ += bytes;
  Trim();
}

void TContentsCache::Forget(const std::string& path) {
  const auto found = byPath_.find(path);
  if (found != byPath_.end()) Erase(found->second);
}

void TContentsCache::Clear() {
  entries_.clear();
  byPath_.clear();
  bytes_ = 0;
}

void TContentsCache::Erase(TList::iterator entry) {
  bytes_ -= entry->Bytes;
  byPath_.erase(entry->Path);
  entries_.erase(entry);
}

void TContentsCache::Trim() {
  // The front entry is the one in use: it stays whatever its size.
  while (bytes_ > budget_ && entries_.size() > 1) Erase(std::prev(entries_.end()));
}

}  // namespace kestrix
