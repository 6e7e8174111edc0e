#pragma once
// The list of banks the manager shows, in tree order, and every change that touches bank files.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileIo.h"
#include "store/BankFormat.h"
#include "store/ContentsCache.h"
#include "store/Shared.h"

namespace kestrix {

class TNetworkLock;

// The state of one clipboard of a loaded bank: what its file's header says. Its contents are
// read from the file when first needed (TBanks::Contents).
struct TClipSlot {
  std::int32_t Size = 0;  // clipboard file size, header included; 0 = empty
  std::uint8_t ClipType = 0;
  TDateTime Date = 0;
  char Origin[261] = {};
  char Description[257] = {};
  std::int32_t FormatCount = 0;
  // The file the header was read from, as it was then; a file whose stamp differs has changed.
  TFileStamp Stamp;

  // Emptied by a clear: type ctData, no size, no date.
  void MakeEmpty();
};

// One loaded bank: its header as in the bank file, its entry as in the bank list, and the
// loaded clipboards.
struct TBankItem {
  TBankHeader Header{};
  // The header as this program last read it from the bank file or wrote it there: what tells
  // its own changes from another program's.
  TBankHeader OnDisk{};
  TBankListEntry Entry{};
  // The entry "options.dat" listed this bank under when this program last read or wrote the
  // list; none for a bank added since. It tells a renamed bank from one removed and one added.
  std::optional<TBankListEntry> Listed;
  std::uint8_t Modified = 0;
  TClipSlot Slots[MaxClips];
  // The bank file as it was when the header was read: what tells a later change by another
  // program from one made before this program first looked.
  TFileStamp HeaderStamp;

  std::string Name() const;
  std::string FileName() const;
  TBankKind Kind() const { return static_cast<TBankKind>(Entry.Kind); }
  // The name clipboard `number` is shown and compared by, as UTF-8: its own, or the default
  // "clipboard NN" when it has none.
  std::string ClipName(int number) const;
  bool IsLocked(int number) const { return Header.Clips[number].Flags & cfLocked; }
  // True unless the bank is linked and lacks the access bit.
  bool HasRight(TBankAccess bit) const { return Entry.Kind != bkLinked || (Header.Access & bit); }
};

// The type a clipboard is listed with: "text", "graphics", "HTML", "RTF", "data", "empty" when
// it has no contents, and "" for a type code this program does not know.
const char* ClipTypeText(const TClipSlot& slot);

// Scrambles or unscrambles `length` bytes in place; the same call does both.
void ScrambleText(void* buffer, std::size_t length);

class TBanks {
 public:
  explicit TBanks(std::string appDir);
  ~TBanks();
  TBanks(const TBanks&) = delete;
  TBanks& operator=(const TBanks&) = delete;

  const std::string& AppDir() const { return appDir_; }
  std::string LocalBankDir() const { return appDir_ + "LOCAL/"; }
  // The bank's `Directory`, or the local bank directory when that is empty.
  std::string BankDirectory(const TBankListEntry& entry) const;
  std::string BankDirectory(const TBankItem& bank) const { return BankDirectory(bank.Entry); }
  // Bank directory + FileName + ".clb".
  std::string BankFilePath(const TBankListEntry& entry) const;
  // The clipboard file of a bank as loading, clearing and rearranging name it: from `Name`.
  std::string ClipFilePath(const TBankItem& bank, int number) const;
  // The clipboard file as capture, copy, editing and export name it: from `FileName`.
  std::string ClipFilePathByFileName(const TBankItem& bank, int number) const {
    return ClipFilePathByFileName(bank.Entry, number);
  }
  std::string ClipFilePathByFileName(const TBankListEntry& entry, int number) const;

  // Lists the banks of the stored bank list. A missing bank file is skipped and gives the
  // error "Bank " + path + " is not found"; a file that is not a whole bank file is skipped, and
  // nothing said. Only the bank files' first bytes are read here: a bank's header and its
  // clipboards' headers are read when it is first needed (BankAt), as they are then. Returns
  // the errors in list order.
  std::vector<std::string> LoadBanks(const TBankListEntry* entries, int count);
  // Reads a bank and its clipboards and appends it; returns the new bank, or null when the file
  // is not a bank file (nothing said).
  TBankItem* LoadBank(const TBankListEntry& entry, const std::string& bankPath);
  // The bank list entries of every bank, in list order.
  void StoreEntries(TBankListEntry* entries) const;
  std::vector<TBankListEntry> StoreEntries() const;

  int BankCount() const { return static_cast<int>(items_.size()); }
  // The bank, its header and clipboards read from its files the first time it is asked for. A
  // bank file that can no longer be read then gives a bank named after its file, whose
  // clipboards are those its files hold.
  TBankItem* BankAt(int index) const;
  // What the list holds of a bank, without reading its files.
  const TBankListEntry& EntryAt(int index) const;
  // The bank, when something has asked for it already; else null.
  TBankItem* LoadedBankAt(int index) const;
  // The bank's list entry as "options.dat" last held it (TBankItem::Listed), without reading the
  // bank's files; MarkListed sets it to the entry.
  const std::optional<TBankListEntry>& ListedAt(int index) const;
  void MarkListed(int index);
  // The bank's header: as held when the bank is read already, else read from its file now, and
  // not kept. Names and paths come out as BankAt's would, without holding every bank.
  void PeekBank(int index, TBankItem& bank) const;
  int IndexOf(const TBankItem* bank) const;
  void MoveBank(int index, int newIndex);
  // Takes a bank made elsewhere (a new, linked or imported bank) at the end of the list.
  TBankItem* AppendBank(std::unique_ptr<TBankItem> bank);
  void RemoveBank(int index);

  static bool AllLocked(const TBankItem& bank);
  void LockAll(TBankItem* bank, bool on);
  void SetClipLock(TBankItem* bank, int number, bool on);
  void RenameClip(TBankItem* bank, int number, std::string_view name);
  // The contents of clipboard `number`, read from its file on first use and then kept in the
  // cache while the budget allows. A file changed since its header was read is read again whole,
  // header included, and the slot then describes it. Nothing when the file is gone or is no
  // clipboard file any more: the slot is left as it was, for the next load to empty. Within a
  // `limit`, the blocks may be kept in part (see TContentsLimit); without one, only whole blocks
  // are taken from the cache.
  TClipContents Contents(TBankItem& bank, int number, const TContentsLimit& limit = {}) const;

  // The same in three steps, so that the reading can run on another thread while the bank list
  // stays with its own. Look-up decides, from stamps alone, whether there is anything to read.
  struct TContentsLookUp {
    enum { Nothing, Kept, Read } State = Nothing;
    TClipContents Contents;  // Kept: what the cache holds
    std::string Path;        // Read: the file to read
    TClipSlot Slot;          // Read: the slot as it is (a file still its own needs no header)
    TFileStamp FileStamp;    // Read: the file as it is now
  };
  // `wholeOnly`: a kept entry cut for display does not count.
  TContentsLookUp LookUpContents(TBankItem& bank, int number, bool wholeOnly) const;
  // The reading, on any thread: the header again when the file is no longer the slot's, then the
  // blocks within `limit`. A file that changed while it was read gives Changed, never a mix.
  struct TContentsRead {
    enum { Failed, Read, Changed, Cancelled } State = Failed;
    TClipSlot Header;  // the file's header, stamp included
    bool HeaderRead = false;
    TClipContents Contents;
  };
  static TContentsRead ReadContents(const std::string& path, const TClipSlot& slot,
                                    const TContentsLimit& limit = {});
  // Back with the bank list: the slot takes a header read again and the cache the contents. The
  // bank must still be in the list.
  void TakeContents(TBankItem& bank, int number, const std::string& path,
                    const TContentsRead& read) const;
  std::size_t CacheBudget() const { return cache_.Budget(); }
  // Reads the header of clipboard `number` of `bank` again from `path`, the file a command has
  // just written; contents kept of the old file are dropped.
  bool ReloadClip(TBankItem& bank, int number, const std::string& path) const;
  void SetCacheBudget(std::size_t bytes) const { cache_.SetBudget(bytes); }
  std::size_t CachedBytes() const { return cache_.Bytes(); }

  void ClearClip(TBankItem* bank, int number);
  void ClearBank(TBankItem* bank);
  // Renames a local bank: its bank file, clipboard files, name and file name. Not Renamed and no
  // error for a bank that is not local; the error "Cannot rename bank file" when the new bank
  // file cannot be written, and then nothing has changed.
  struct TRenameResult {
    bool Renamed = false;
    std::string Error;
  };
  TRenameResult RenameBank(TBankItem* bank, std::string_view newName);

  // Writes the bank file of every bank marked `Modified`, as SaveBankHeader does. Returns the
  // refusals of shared banks being changed elsewhere; those stay marked for the next save.
  std::vector<std::string> SaveModified();
  // Writes the bank's header now: under a lock of its folder (and, for a shared bank, its lock
  // between machines), the file is read again and the names, locks and protection this program
  // changed since it read the file are applied over what it holds; the header then also shows
  // what others changed. False when the file cannot be written (the old one stays whole) or, with
  // the text to show in `refusal`, when another program holds the shared bank's lock.
  bool SaveBankHeader(TBankItem& bank, std::string* refusal = nullptr);

  // Whether the bank's files may also be changed from other machines: a network or linked bank,
  // and a bank named by its folder (as kbank names one), which may lie on a share.
  static bool IsShared(const TBankItem& bank) { return IsShared(bank.Entry); }
  static bool IsShared(const TBankListEntry& entry);
  // The lock file of a bank between machines: beside its bank file.
  std::string BankLockPath(const TBankItem& bank) const;

 private:
  // The base name of the clipboard files: `Name`, unless it is not usable as a file name.
  static std::string ClipStemName(const TBankItem& bank);

  // Empties a slot whose file a clear has removed; a file that would not go stays unread.
  void EmptyClip(TBankItem& bank, int number);

  // A bank of the list: its item once read; until then what the list says of it.
  struct TPlace {
    std::unique_ptr<TBankItem> Item;
    TBankListEntry Entry{};
    std::optional<TBankListEntry> Listed;
  };
  // The bank and its clipboards from the files at `bankPath`; null when it is not a bank file.
  std::unique_ptr<TBankItem> ReadBank(const TBankListEntry& entry,
                                      const std::string& bankPath) const;

  std::string appDir_;
  // Banks are read on first use also through a const bank list.
  mutable std::vector<TPlace> items_;
  // Contents are read on demand also through a const bank list.
  mutable TContentsCache cache_{CacheBudgetFromEnvironment()};
};

// Changes to a shared bank's files (its header, each clipboard file) are made while this holds
// the bank's lock file, which other machines see too; a local bank needs no such lock (its local
// locks keep the processes of this machine apart).
class TBankChangeLock {
 public:
  TBankChangeLock(const TBanks& banks, const TBankItem& bank, int waitMs = 2000);
  ~TBankChangeLock();
  TBankChangeLock(const TBankChangeLock&) = delete;
  TBankChangeLock& operator=(const TBankChangeLock&) = delete;
  bool Held() const { return refusal_.empty(); }
  // "The bank NAME is being changed on HOST; try again." when not held.
  const std::string& RefusalText() const { return refusal_; }

 private:
  std::unique_ptr<TNetworkLock> lock_;
  std::string refusal_;
};

// Writes signature and header as a whole bank file, through a temporary file.
bool WriteBankFile(const std::string& path, const TBankHeader& header);

}  // namespace kestrix
