#pragma once
// The contents blocks of clipboards read so far, kept within a memory budget. An entry belongs to
// one clipboard file as it was when read (its stamp), so a file changed since is never served
// from here. The least recently used entries go first; the most recent one, the clipboard in use,
// is kept even when it alone exceeds the budget. Blocks are shared: a block handed out stays
// valid for whoever holds it after its entry is dropped.
#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include "base/FileIo.h"
#include "store/ClipFile.h"

namespace kestrix {

inline constexpr std::size_t DefaultCacheBudget = std::size_t{64} << 20;

// The budget named in whole megabytes by `megabytes` (KESTRIX_CACHE_MB), or the default when it
// is missing or not a number.
std::size_t ParseCacheBudget(const char* megabytes);
std::size_t CacheBudgetFromEnvironment();

class TContentsCache {
 public:
  explicit TContentsCache(std::size_t budget = DefaultCacheBudget) : budget_(budget) {}

  std::size_t Budget() const { return budget_; }
  // A smaller budget drops entries at once.
  void SetBudget(std::size_t bytes);
  // Memory held by the entries: their blocks and their bookkeeping.
  std::size_t Bytes() const { return bytes_; }
  std::size_t Count() const { return entries_.size(); }

  // The contents of the file at `path` as read at `stamp`, now the most recently used entry;
  // null when not kept. An entry of the same file at another stamp is dropped.
  const TClipContents* Find(const std::string& path, const TFileStamp& stamp);
  // Keeps the contents as the most recently used entry, in place of any other of the same path,
  // then drops the least recently used ones until the rest fits the budget.
  void Put(const std::string& path, const TFileStamp& stamp, TClipContents contents);
  void Forget(const std::string& path);
  void Clear();

 private:
  struct TEntry {
    std::string Path;
    TFileStamp Stamp;
    TClipContents Contents;
    std::size_t Bytes = 0;
  };
  using TList = std::list<TEntry>;
  void Erase(TList::iterator entry);
  void Trim();

  std::size_t budget_;
  std::size_t bytes_ = 0;
  TList entries_;  // most recently used first
  std::unordered_map<std::string, TList::iterator> byPath_;
};

}  // namespace kestrix
