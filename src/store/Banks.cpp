#include "store/Banks.h"

#include "store/BankHeaderMerge.h"

#include <algorithm>
#include <cstring>

#include "store/BankFiles.h"
#include "store/NetworkLock.h"
#include "store/Intent.h"
#include "store/ClipFile.h"
#include "base/FieldText.h"
#include "base/FileIo.h"

namespace kestrix {

void TClipSlot::MakeEmpty() {
  ClipType = ctData;
  Size = 0;
  Date = 0;
  FormatCount = 0;
  // The stamp stays: a file that was not removed is not read again until it changes.
}

std::string TBankItem::Name() const { return FieldText(Header.Name); }
std::string TBankItem::FileName() const { return FieldText(Entry.FileName); }

std::string TBankItem::ClipName(int number) const {
  const std::string own = FieldText(Header.Clips[number].Name);
  return own.empty() ? DefaultClipName(number) : DecodeStoredText(own);
}

const char* ClipTypeText(const TClipSlot& slot) {
  if (slot.Size == 0) return "empty";
  switch (slot.ClipType) {
    case ctText: return "text";
    case ctGraphics: return "graphics";
    case ctHTML: return "HTML";
    case ctRTF: return "RTF";
    case ctData: return "data";
    default: return "";
  }
}

void ScrambleText(void* buffer, std::size_t length) {
  std::uint32_t state = 418207;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  for (std::size_t i = 0; i < length; ++i) {
    state = state * 802668199u + 1u;
    bytes[i] ^= static_cast<std::uint8_t>(state >> 24);
  }
}

bool WriteBankFile(const std::string& path, const TBankHeader& header) {
  std::uint8_t bytes[BankFileSize];
  std::memcpy(bytes, BankSignature, BankSignatureSize);
  std::memcpy(bytes + BankSignatureSize, &header, sizeof header);
  return WriteFileAtomically(path, bytes, sizeof bytes);
}

TBanks::TBanks(std::string appDir) : appDir_(std::move(appDir)) {}
TBanks::~TBanks() = default;

std::string TBanks::BankDirectory(const TBankListEntry& entry) const {
  std::string directory = FieldText(entry.Directory);
  if (directory.empty()) return LocalBankDir();
  if (directory.back() != '/') directory += '/';
  return directory;
}

std::string TBanks::BankFilePath(const TBankListEntry& entry) const {
  return BankDirectory(entry) + FieldText(entry.FileName) + ".clb";
}

std::string TBanks::ClipStemName(const TBankItem& bank) {
  // A bank file from elsewhere may carry a name with "/" in it; its clipboard files are then
  // looked for by the bank file's own name, so no path ever leaves the bank's directory.
  std::string name = bank.Name();
  return IsPlainFileName(name) ? name : bank.FileName();
}

std::string TBanks::ClipFilePath(const TBankItem& bank, int number) const {
  return BankDirectory(bank) + ClipStemName(bank) + ClipFileSuffix(number);
}

std::string TBanks::ClipFilePathByFileName(const TBankListEntry& entry, int number) const {
  return BankDirectory(entry) + FieldText(entry.FileName) + ClipFileSuffix(number);
}

std::vector<std::string> TBanks::LoadBanks(const TBankListEntry* entries, int count) {
  std::vector<std::string> errors;
  items_.reserve(items_.size() + static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    std::string path = BankFilePath(entries[i]);
    // The tree shows only bank files; their headers wait until a bank is first needed. Opened
    // first and looked for only when that fails: one call less for each of thousands of banks.
    TReadFile file(path);
    if (!file.IsOpen() && !FileExists(path)) {
      errors.push_back("Bank " + path + " is not found");
      continue;
    }
    std::uint8_t signature[BankSignatureSize];
    if (file.Size() < BankFileSize || !file.ReadExact(signature, sizeof signature) ||
        !HasBankSignature(signature))
      continue;
    TPlace place;
    place.Entry = entries[i];
    items_.push_back(std::move(place));
  }
  return errors;
}

std::unique_ptr<TBankItem> TBanks::ReadBank(const TBankListEntry& entry,
                                            const std::string& bankPath) const {
  TReadFile file(bankPath);
  std::uint8_t signature[BankSignatureSize];
  auto bank = std::make_unique<TBankItem>();
  // A file shorter than a whole bank file is not a bank file.
  if (!file.ReadExact(signature, sizeof signature) || !HasBankSignature(signature) ||
      !file.ReadExact(&bank->Header, sizeof bank->Header)) {
    return nullptr;
  }
  bank->HeaderStamp = file.Stamp();
  file.Close();
  bank->OnDisk = bank->Header;
  bank->Entry = entry;
  bank->Modified = 0;
  // Clipboard files lie beside the bank file.
  std::string directory = bankPath.substr(0, bankPath.rfind('/') + 1);
  std::string stem = directory + ClipStemName(*bank);
  for (int i = 0; i < MaxClips; ++i) {
    LoadClipSlot(stem + ClipFileSuffix(i), bank->Slots[i]);
  }
  return bank;
}

TBankItem* TBanks::LoadBank(const TBankListEntry& entry, const std::string& bankPath) {
  std::unique_ptr<TBankItem> bank = ReadBank(entry, bankPath);
  if (!bank) return nullptr;
  return AppendBank(std::move(bank));
}

void TBanks::StoreEntries(TBankListEntry* entries) const {
  for (std::size_t i = 0; i < items_.size(); ++i) entries[i] = EntryAt(static_cast<int>(i));
}

std::vector<TBankListEntry> TBanks::StoreEntries() const {
  std::vector<TBankListEntry> entries(items_.size());
  StoreEntries(entries.data());
  return entries;
}

TBankItem* TBanks::BankAt(int index) const {
  if (index < 0 || index >= BankCount()) return nullptr;
  TPlace& place = items_[static_cast<std::size_t>(index)];
  if (!place.Item) {
    place.Item = ReadBank(place.Entry, BankFilePath(place.Entry));
    if (!place.Item) {
      // Damaged or gone since the list was read: what its clipboard files hold is still shown,
      // under the name of its file, and a change writes a whole bank file again.
      auto bank = std::make_unique<TBankItem>();
      bank->Entry = place.Entry;
      SetFieldText(bank->Header.Name,
                   CutOnCharBoundary(bank->FileName(), sizeof bank->Header.Name - 1));
      bank->OnDisk = bank->Header;
      for (int i = 0; i < MaxClips; ++i) LoadClipSlot(ClipFilePath(*bank, i), bank->Slots[i]);
      place.Item = std::move(bank);
    }
    place.Item->Listed = place.Listed;
  }
  return place.Item.get();
}

const TBankListEntry& TBanks::EntryAt(int index) const {
  const TPlace& place = items_[static_cast<std::size_t>(index)];
  return place.Item ? place.Item->Entry : place.Entry;
}

TBankItem* TBanks::LoadedBankAt(int index) const {
  if (index < 0 || index >= BankCount()) return nullptr;
  return items_[static_cast<std::size_t>(index)].Item.get();
}

const std::optional<TBankListEntry>& TBanks::ListedAt(int index) const {
  const TPlace& place = items_[static_cast<std::size_t>(index)];
  return place.Item ? place.Item->Listed : place.Listed;
}

void TBanks::MarkListed(int index) {
  TPlace& place = items_[static_cast<std::size_t>(index)];
  if (place.Item)
    place.Item->Listed = place.Item->Entry;
  else
    place.Listed = place.Entry;
}

void TBanks::PeekBank(int index, TBankItem& bank) const {
  if (const TBankItem* loaded = LoadedBankAt(index)) {
    bank = *loaded;
    return;
  }
  bank = TBankItem();
  bank.Entry = EntryAt(index);
  if (!ReadBankHeader(BankFilePath(bank.Entry), bank.Header).Ok()) {
    bank.Header = TBankHeader{};
    SetFieldText(bank.Header.Name, CutOnCharBoundary(bank.FileName(), sizeof bank.Header.Name - 1));
  }
  bank.OnDisk = bank.Header;
}

int TBanks::IndexOf(const TBankItem* bank) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].Item && items_[i].Item.get() == bank) return static_cast<int>(i);
  }
  return -1;
}

void TBanks::MoveBank(int index, int newIndex) {
  if (index < 0 || index >= BankCount() || newIndex < 0 || newIndex >= BankCount()) return;
  TPlace place = std::move(items_[static_cast<std::size_t>(index)]);
  items_.erase(items_.begin() + index);
  items_.insert(items_.begin() + newIndex, std::move(place));
}

TBankItem* TBanks::AppendBank(std::unique_ptr<TBankItem> bank) {
  TPlace place;
  place.Item = std::move(bank);
  items_.push_back(std::move(place));
  return items_.back().Item.get();
}

void TBanks::RemoveBank(int index) {
  if (index < 0 || index >= BankCount()) return;
  // Its contents go with it; a bank never read has none kept.
  if (const TBankItem* bank = LoadedBankAt(index)) {
    for (int i = 0; i < MaxClips; ++i) {
      cache_.Forget(ClipFilePath(*bank, i));
      cache_.Forget(ClipFilePathByFileName(*bank, i));
    }
  }
  items_.erase(items_.begin() + index);
}

bool TBanks::AllLocked(const TBankItem& bank) {
  for (int i = 0; i < MaxClips; ++i) {
    if (!bank.IsLocked(i)) return false;
  }
  return true;
}

void TBanks::LockAll(TBankItem* bank, bool on) {
  if (!bank) return;
  bank->Modified = 1;
  for (auto& clip : bank->Header.Clips) {
    clip.Flags = on ? (clip.Flags | cfLocked) : (clip.Flags & ~cfLocked);
  }
}

void TBanks::SetClipLock(TBankItem* bank, int number, bool on) {
  if (!bank || number < 0 || number >= MaxClips || !bank->HasRight(baModifying)) return;
  bank->Modified = 1;
  auto& flags = bank->Header.Clips[number].Flags;
  flags = on ? (flags | cfLocked) : (flags & ~cfLocked);
}

void TBanks::RenameClip(TBankItem* bank, int number, std::string_view name) {
  if (!bank || bank->Kind() != bkLocal || number < 0 || number >= MaxClips) return;
  bank->Modified = 1;
  SetFieldText(bank->Header.Clips[number].Name, name);
}

TBanks::TContentsLookUp TBanks::LookUpContents(TBankItem& bank, int number, bool wholeOnly) const {
  TContentsLookUp found;
  if (number < 0 || number >= MaxClips) return found;
  const TClipSlot& slot = bank.Slots[number];
  std::string path = ClipFilePath(bank, number);
  TFileStamp now = StampOf(path);
  if (now != slot.Stamp) {
    // Capture and editing name the file by `FileName`: the header may have come from there.
    const std::string byFileName = ClipFilePathByFileName(bank, number);
    if (byFileName != path && slot.Stamp.Exists && StampOf(byFileName) == slot.Stamp) {
      path = byFileName;
      now = slot.Stamp;
    }
  }
  if (now == slot.Stamp) {
    if (slot.Size == 0 || slot.ClipType == ctData) return found;
    if (const TClipContents* kept = cache_.Find(path, now); kept && !(wholeOnly && kept->IsCut())) {
      found.State = TContentsLookUp::Kept;
      found.Contents = *kept;
      return found;
    }
  }
  // A file that is not there has nothing to show; the slot keeps what was loaded until the bank
  // or the clipboard is read again.
  if (!now.Exists) return found;
  found.State = TContentsLookUp::Read;
  found.Path = std::move(path);
  found.Slot = slot;
  found.FileStamp = now;
  return found;
}

TBanks::TContentsRead TBanks::ReadContents(const std::string& path, const TClipSlot& slot,
                                           const TContentsLimit& limit) {
  TContentsRead read;
  // A file that cannot be read as a clipboard now has nothing to show.
  TReadFile file;
  if (!file.Open(path)) return read;
  if (file.Stamp() != slot.Stamp) {
    if (!ReadClipHeader(file, read.Header)) return read;
    read.HeaderRead = true;
  } else {
    if (!file.Seek(ClipFileHeaderSize)) return read;
    read.Header = slot;
  }
  if (read.Header.ClipType != ctData)
    read.Contents = ReadClipContents(file, read.Header.ClipType, read.Header.FormatCount, limit);
  if (limit.Cancel && limit.Cancel->load()) {
    read.State = TContentsRead::Cancelled;
    return read;
  }
  // Written over in place, or replaced, while it was read: what was read may be half old, half
  // new, or no longer what the path names.
  read.State = StampOf(path) == file.Stamp() ? TContentsRead::Read : TContentsRead::Changed;
  return read;
}

void TBanks::TakeContents(TBankItem& bank, int number, const std::string& path,
                          const TContentsRead& read) const {
  if (read.State != TContentsRead::Read || number < 0 || number >= MaxClips) return;
  TClipSlot& slot = bank.Slots[number];
  if (read.HeaderRead) {
    cache_.Forget(path);
    slot = read.Header;
  } else if (slot.Stamp != read.Header.Stamp) {
    return;  // the slot moved on meanwhile: the contents are not its own
  }
  if (slot.ClipType != ctData) cache_.Put(path, slot.Stamp, read.Contents);
}

TClipContents TBanks::Contents(TBankItem& bank, int number, const TContentsLimit& limit) const {
  // A file changed while it was read is read again, as it is now.
  for (int attempt = 0; attempt < 3; ++attempt) {
    TContentsLookUp found = LookUpContents(bank, number, limit.Whole());
    if (found.State != TContentsLookUp::Read) return found.Contents;
    const TContentsRead read = ReadContents(found.Path, found.Slot, limit);
    if (read.State == TContentsRead::Failed) return {};
    if (read.State != TContentsRead::Read) continue;
    TakeContents(bank, number, found.Path, read);
    return bank.Slots[number].ClipType == ctData ? TClipContents() : read.Contents;
  }
  return {};
}

bool TBanks::ReloadClip(TBankItem& bank, int number, const std::string& path) const {
  if (number < 0 || number >= MaxClips) return false;
  cache_.Forget(path);
  cache_.Forget(ClipFilePath(bank, number));
  return LoadClipSlot(path, bank.Slots[number]);
}

void TBanks::EmptyClip(TBankItem& bank, int number) {
  const std::string path = ClipFilePath(bank, number);
  RemoveFile(path);
  cache_.Forget(path);
  TClipSlot& slot = bank.Slots[number];
  slot.MakeEmpty();
  // A file that could not be removed stays, unread, until something else changes it.
  slot.Stamp = StampOf(path);
}

void TBanks::ClearClip(TBankItem* bank, int number) {
  if (!bank || number < 0 || number >= MaxClips || !bank->HasRight(baCopying)) return;
  EmptyClip(*bank, number);
}

void TBanks::ClearBank(TBankItem* bank) {
  if (!bank) return;
  // All or none: once the record is written, the next start removes what a crash left, but no
  // file written there since. Without a record (the data folder cannot take one) it clears all
  // the same, as the user asked.
  TIntent intent;
  intent.Committed = true;
  for (int i = 0; i < MaxClips; ++i) {
    const std::string path = ClipFilePath(*bank, i);
    if (std::string identity = FileIdentity(path); !identity.empty())
      intent.DropUnchanged.emplace_back(path, std::move(identity));
  }
  TIntentRecord record(appDir_);
  if (!intent.DropUnchanged.empty()) record.Begin(intent);
  for (int i = 0; i < MaxClips; ++i) EmptyClip(*bank, i);
}

TBanks::TRenameResult TBanks::RenameBank(TBankItem* bank, std::string_view newName) {
  if (!bank || bank->Kind() != bkLocal) return {};
  std::string name(CutOnCharBoundary(newName, sizeof(bank->Header.Name) - 1));
  std::string directory = LocalBankDir();
  TBankHeader header = bank->Header;
  SetFieldText(header.Name, name);
  TBankListEntry entry = bank->Entry;
  SetFieldText(entry.FileName, name);
  // All files move or none: the new bank file is written first, and a step that fails undoes
  // the ones before it.
  TIntentRecord record(appDir_);
  if (!RenameBankFiles(directory, directory + ClipStemName(*bank),
                       directory + bank->FileName() + ".clb", name, header, record, entry)) {
    return {false, CannotRenameBankText};
  }
  bank->Modified = 1;
  bank->Header = header;
  bank->OnDisk = header;
  bank->Entry = entry;
  return {true, {}};
}

std::vector<std::string> TBanks::SaveModified() {
  // A bank file that cannot be written is skipped silently; the old one stays whole.
  std::vector<std::string> refusals;
  for (auto& place : items_) {
    std::string refusal;
    TBankItem* bank = place.Item.get();
    if (bank && bank->Modified && !SaveBankHeader(*bank, &refusal) && !refusal.empty())
      refusals.push_back(std::move(refusal));
  }
  return refusals;
}

bool TBanks::IsShared(const TBankListEntry& entry) {
  return entry.Kind != bkLocal || entry.Directory[0] != 0;
}

std::string TBanks::BankLockPath(const TBankItem& bank) const {
  return BankLockFilePath(BankFilePath(bank.Entry));
}

bool TBanks::SaveBankHeader(TBankItem& bank, std::string* refusal) {
  const std::string directory = BankDirectory(bank);
  const std::string path = directory + ClipStemName(bank) + ".clb";
  // Between machines first, then on this one: every writer that takes both takes them in this
  // order.
  const TBankChangeLock shared(*this, bank);
  if (!shared.Held()) {
    if (refusal) *refusal = shared.RefusalText();
    return false;
  }
  const TFolderLock lock(directory);
  TBankHeader merged = bank.Header;
  if (TBankHeader now{}; ReadBankHeader(path, now).Ok())
    merged = MergeBankHeader(bank.OnDisk, bank.Header, now);
  if (!WriteBankFile(path, merged)) return false;
  bank.Header = merged;
  bank.OnDisk = merged;
  bank.Modified = 0;
  return true;
}

TBankChangeLock::TBankChangeLock(const TBanks& banks, const TBankItem& bank, int waitMs) {
  if (!TBanks::IsShared(bank)) return;
  lock_ = std::make_unique<TNetworkLock>(banks.BankLockPath(bank), waitMs);
  if (lock_->Held()) return;
  const std::string host = lock_->HolderHost();
  refusal_ = BankBeingChangedText(bank.FileName(), host.empty() ? "another computer" : host);
}

TBankChangeLock::~TBankChangeLock() = default;

}  // namespace kestrix
