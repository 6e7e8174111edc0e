#pragma once
// Two managers may keep one shared bank open. Each writes the bank header whole, so each
// writes only what it changed itself over what the file holds by then, under a lock of the
// bank's folder; otherwise the last to write would undo the other's names and locks.
#include <string>

#include "base/UniqueFd.h"
#include "store/BankFormat.h"

namespace kestrix {

// The header to write: `ours` where this program changed it since `read` (the header as it last
// read or wrote the file), `now` (the file as it is) elsewhere. Each clipboard's name and lock
// flags, the bank's name, and its protection (login, password, rights) count apart.
TBankHeader MergeBankHeader(const TBankHeader& read, const TBankHeader& ours,
                            const TBankHeader& now);

// An exclusive lock of a folder (flock on the folder itself, which no rename replaces), waited
// for up to `waitMs`. Writing goes on without it where the folder cannot be locked.
class TFolderLock {
 public:
  explicit TFolderLock(const std::string& folder, int waitMs = 2000);
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;
  bool Held() const { return held_; }

 private:
  TUniqueFd fd_;  // the lock lasts while it is open
  bool held_ = false;
};

}  // namespace kestrix
