#pragma once
// Operations that change several files (renaming, deleting, creating, importing, clearing and
// rearranging banks) write what they mean to do into a small record in the data folder before the
// first change. A process killed half way leaves the record behind, and the next start finishes
// the operation or undoes it, so that a bank is always found whole under its old state or its new
// one, never split. An import also keeps the placing of its files in a record beside them, which
// the next import into that folder finishes too (kbank imports into any folder).
//
// The record is in one of two phases. Before its commit, only new names exist beside the old ones
// (new files, hard links), so undoing means removing the new names. After the commit, everything
// the operation needs exists, and finishing means putting files into place, writing the header,
// removing the old names and changing the bank list; every such step can be done again.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/FileIo.h"
#include "store/BankFormat.h"

namespace kestrix {

struct TIntent {
  enum TListKind : std::uint8_t { ListNone, ListReplace, ListRemove, ListAdd };
  // A change of the bank list: the entry whose bank file is `ListedFile` replaced by `NewEntry`,
  // or removed; or `NewEntry` added when no entry has the bank file `ListedFile` and it exists.
  struct TListChange {
    TListKind Kind = ListNone;
    std::string ListedFile;
    TBankListEntry NewEntry{};
  };

  bool Committed = false;
  // Undone before the commit: hard links made of existing files (old, new), and new files.
  std::vector<std::pair<std::string, std::string>> Links;
  std::vector<std::string> Made;
  // Done after the commit, in this order. Places: the file at `first` (once there) is put at
  // `second`; an empty `first` empties `second`.
  std::vector<std::pair<std::string, std::string>> Places;
  // The clipboard names and locks the bank file `HeaderFile` carries afterwards.
  std::string HeaderFile;
  std::vector<TClipEntry> HeaderClips;
  // Old names removed last; with `Trash` they go to the trash.
  std::vector<std::string> Drop;
  bool Trash = false;
  // Files removed after the commit only while each is still the file it was (FileIdentity): one
  // another program put there since stays.
  std::vector<std::pair<std::string, std::string>> DropUnchanged;
  std::vector<TListChange> List;
};

// The record of one operation of this process, kept in `appDir` (the data folder, or the folder
// of the files it places). Without an `appDir` it records nothing and every step succeeds.
class TIntentRecord {
 public:
  explicit TIntentRecord(std::string appDir);
  ~TIntentRecord();
  TIntentRecord(const TIntentRecord&) = delete;
  TIntentRecord& operator=(const TIntentRecord&) = delete;

  // Writes the record; false (and nothing may be changed) when it cannot be written.
  bool Begin(const TIntent& intent);
  // Writes it again as committed: from here on the next start finishes the operation.
  bool Commit();
  // Removes the record now: the operation was undone, or needs nothing more.
  void Remove();
  // Leaves the record for CompleteIntents: the bank list has yet to be saved.
  void KeepUntilListSaved() { keep_ = true; }

 private:
  std::string appDir_;
  std::string path_;
  TIntent intent_;
  bool keep_ = false;
};

// Once the bank list is saved: removes this process's committed records, whose operations are
// then wholly on disk.
void CompleteIntents(const std::string& appDir);

// The records in `appDir` whose process has ended, oldest first, with their paths. `listing`, when
// given, is what `appDir` held when it was read.
std::vector<std::pair<std::string, TIntent>> InterruptedIntents(
    const std::string& appDir, const TFolderListing* listing = nullptr);

// Moves a file to the trash; false when the trash cannot take it.
using TTrashFile = std::function<bool(const std::string& path)>;

// Replays the records in `directory` (ending in "/") whose process has ended and that change
// files alone, as an import keeps beside the files it puts in place, and removes them. Records
// that also change the bank list are left for the manager's start. True when one was replayed:
// the folder's files changed.
bool FinishInterruptedFileOperations(const std::string& directory,
                                     const TFolderListing* listing = nullptr);

// Puts the files of an interrupted operation into their old state (not committed) or their new
// one (committed), and removes the temporary files dead writers left in their folders. Files the
// trash refuses are deleted: the user asked for them to go, and a bank left half in the trash is
// the fault this prevents.
void ReplayIntentFiles(const TIntent& intent, const TTrashFile& trash);

// The bank list with the record's changes applied (the record can be applied twice).
// `bankFileOf` gives an entry's bank file.
void ApplyIntentToList(const TIntent& intent, std::vector<TBankListEntry>& entries,
                       const std::function<std::string(const TBankListEntry&)>& bankFileOf);

// Encoding, for tests of damaged records: nothing when `bytes` is no whole record.
std::string EncodeIntent(const TIntent& intent);
std::optional<TIntent> DecodeIntent(const std::string& bytes);

// What tells the file at `path` from any other put there later (identity, size, times); empty
// when there is none.
std::string FileIdentity(const std::string& path);

// True when both paths name one file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace kestrix
