#pragma once
// Several processes write "options.dat" (the manager after each command and at close, the
// recovery of a killed operation). Each writes the file whole, so each re-reads it under a lock
// and writes only what it changed itself over what the file holds by then: otherwise the last to
// write would drop the banks the others listed.
#include <optional>
#include <string>
#include <vector>

#include "options/Options.h"
#include "store/BankFormat.h"
#include "store/BankHeaderMerge.h"

namespace kestrix {

// One bank of a process's list: its entry now, and the entry the file listed it under when the
// process last read or wrote the list (none for a bank it added since). It tells a renamed bank
// from one removed and another added.
struct TOurBank {
  TBankListEntry Entry{};
  std::optional<TBankListEntry> Listed;
};

// True when both entries name one bank file (folder and file name; the bytes behind their zeros
// do not count).
bool SameBank(const TBankListEntry& a, const TBankListEntry& b);
// What SameBank compares, as one string: equal keys, same bank file.
std::string BankKey(const TBankListEntry& entry);

// The file to write. `base` is what the process last read or wrote: the record, and the entries
// it keeps track of (those it loaded, or listed itself). `ourRecord` and `ourBanks` are the
// process's own now; `now` the file as it is. Applied over `now`, field by field and bank by bank:
// the record fields that differ from `base`; the banks of `base` no bank of ours is listed as
// (removed); ours whose entry changed (renamed); ours not listed (added, at the end); and our
// order, when we moved a bank. `CurrentBank` is a field like the others: the manager keeps the
// number it read. Everything else, and every byte of the banks others listed, stays as `now`
// holds it.
TOptionsFileContents MergeOptionsFile(const TOptionsFileContents& base,
                                      const TOptionsRecord& ourRecord,
                                      const std::vector<TOurBank>& ourBanks,
                                      const TOptionsFileContents& now);

// "options.dat" of `appDir` under the lock that every writer of it takes: held from the read to
// the write.
class TLockedOptionsFile {
 public:
  explicit TLockedOptionsFile(const std::string& appDir);
  TLockedOptionsFile(const TLockedOptionsFile&) = delete;
  TLockedOptionsFile& operator=(const TLockedOptionsFile&) = delete;

  // The file as it is now; none when there is no file, or one that cannot be read as an
  // options file.
  const std::optional<TOptionsFileContents>& Now() const { return now_; }
  // Writes `contents` whole (record and list together, or the old file stays). A file that is
  // there but could not be read is never replaced: it is first kept beside as
  // "options.dat.bad-N", and nothing is written when that fails. False on failure.
  bool Write(TOptionsFileContents contents);
  // After a Write: the name the unreadable file was kept under, or empty.
  const std::string& KeptAs() const { return keptAs_; }

 private:
  std::string path_;
  TFolderLock lock_;
  std::optional<TOptionsFileContents> now_;
  bool keepAside_ = false;  // something we could not read is there
  std::string keptAs_;
};

// "The unreadable options file was kept as PATH": what the window tells when a save did so.
std::string KeptAsideText(const std::string& keptAs);

}  // namespace kestrix
