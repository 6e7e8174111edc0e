#include "options/OptionsMerge.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <deque>
#include <new>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/FieldText.h"
#include "base/FileIo.h"

namespace kestrix {

namespace {

// One unit of the record that is taken whole from one side: a field, one element of an array
// field, or a gap. A shortcut (key and modifiers) is one unit.
struct TRecordUnit {
  std::size_t Offset, Size;
};

#define KESTRIX_UNIT(field) \
  TRecordUnit { offsetof(TOptionsRecord, field), sizeof(TOptionsRecord::field) }

constexpr std::size_t CardUnits = 2 * CardFieldCount;
constexpr std::size_t RecordUnitCount = 14 + CardUnits + 16 + GridLayoutColumns + 2;

constexpr std::array<TRecordUnit, RecordUnitCount> MakeRecordUnits() {
  std::array<TRecordUnit, RecordUnitCount> units{};
  std::size_t n = 0;
  for (TRecordUnit unit :
       {KESTRIX_UNIT(Signature), KESTRIX_UNIT(CurrentBank), KESTRIX_UNIT(Autostart),
        KESTRIX_UNIT(Gap21), KESTRIX_UNIT(DescriptionLength), KESTRIX_UNIT(NotifyOnCopy),
        KESTRIX_UNIT(DigitShortcuts), KESTRIX_UNIT(Gap30), KESTRIX_UNIT(CopyHotKey),
        KESTRIX_UNIT(PasteHotKey), KESTRIX_UNIT(CopyEmptyHotKey), KESTRIX_UNIT(CardHotKey),
        KESTRIX_UNIT(BankChangeHotKey), KESTRIX_UNIT(LauncherClipCount)})
    units[n++] = unit;
  for (std::size_t i = 0; i < CardUnits; ++i)
    units[n++] = {
        offsetof(TOptionsRecord, CardContents) + i * sizeof(TOptionsRecord::CardContents[0]),
        sizeof(TOptionsRecord::CardContents[0])};
  for (TRecordUnit unit :
       {KESTRIX_UNIT(BankCount), KESTRIX_UNIT(ViewerFontName), KESTRIX_UNIT(ViewerFontSize),
        KESTRIX_UNIT(TextEditor), KESTRIX_UNIT(PictureEditor), KESTRIX_UNIT(RtfEditor),
        KESTRIX_UNIT(UseDefaultTextEditor), KESTRIX_UNIT(UseDefaultPictureEditor),
        KESTRIX_UNIT(UseDefaultRtfEditor), KESTRIX_UNIT(Gap11410), KESTRIX_UNIT(WindowLeft),
        KESTRIX_UNIT(WindowTop), KESTRIX_UNIT(WindowWidth), KESTRIX_UNIT(WindowHeight),
        KESTRIX_UNIT(TreePanelWidth), KESTRIX_UNIT(GridHeight)})
    units[n++] = unit;
  for (std::size_t i = 0; i < GridLayoutColumns; ++i)
    units[n++] = {offsetof(TOptionsRecord, ColumnWidths) + i * sizeof(std::int32_t),
                  sizeof(std::int32_t)};
  units[n++] = KESTRIX_UNIT(WindowState);
  units[n++] = KESTRIX_UNIT(Gap11457);
  return units;
}

#undef KESTRIX_UNIT

constexpr std::array<TRecordUnit, RecordUnitCount> RecordUnits = MakeRecordUnits();

// Card contents and card names lie back to back, so the loop above covers both; every byte of
// the record belongs to exactly one unit.
constexpr bool UnitsTileTheRecord() {
  std::size_t end = 0;
  for (const TRecordUnit& unit : RecordUnits) {
    if (unit.Offset != end || unit.Size == 0) return false;
    end += unit.Size;
  }
  return end == sizeof(TOptionsRecord);
}
static_assert(offsetof(TOptionsRecord, CardNames) ==
              offsetof(TOptionsRecord, CardContents) + sizeof(TOptionsRecord::CardContents));
static_assert(UnitsTileTheRecord());

bool SameBytes(const TBankListEntry& a, const TBankListEntry& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A list of entries that is searched by bank while entries are removed, replaced and added:
// lists of thousands of banks are merged without comparing every entry with every other.
class TIndexedList {
 public:
  explicit TIndexedList(const std::vector<TBankListEntry>& list) {
    for (const TBankListEntry& entry : list) Add(entry);
  }
  // The first entry that names `key`'s bank file, or -1.
  std::ptrdiff_t Find(const std::string& key) const {
    const auto found = where_.find(key);
    return found == where_.end() || found->second.empty()
               ? -1
               : static_cast<std::ptrdiff_t>(*found->second.begin());
  }
  void Add(const TBankListEntry& entry) {
    where_[BankKey(entry)].insert(slots_.size());
    slots_.emplace_back(entry);
  }
  void Erase(std::ptrdiff_t at) {
    const auto slot = static_cast<std::size_t>(at);
    where_[BankKey(*slots_[slot])].erase(slot);
    slots_[slot].reset();
  }
  void Replace(std::ptrdiff_t at, const TBankListEntry& entry) {
    const auto slot = static_cast<std::size_t>(at);
    where_[BankKey(*slots_[slot])].erase(slot);
    slots_[slot] = entry;
    where_[BankKey(entry)].insert(slot);
  }
  std::vector<TBankListEntry> Entries() const {
    std::vector<TBankListEntry> list;
    for (const auto& slot : slots_)
      if (slot) list.push_back(*slot);
    return list;
  }

 private:
  std::vector<std::optional<TBankListEntry>> slots_;  // removed ones are empty
  std::unordered_map<std::string, std::set<std::size_t>> where_;
};

// Whether we moved a bank: our order differs from the one our own changes alone would give
// (the list we last knew, less what we removed, renamed in place, with our new banks after).
bool WeMoved(const std::vector<TBankListEntry>& base, const std::vector<TOurBank>& ours) {
  // Each entry of `base` takes the first bank of ours not yet placed that is listed as it.
  std::unordered_map<std::string, std::deque<std::size_t>> listedAs;
  for (std::size_t i = 0; i < ours.size(); ++i)
    if (ours[i].Listed) listedAs[BankKey(*ours[i].Listed)].push_back(i);
  std::vector<const TOurBank*> expected;
  std::vector<bool> placed(ours.size(), false);
  for (const TBankListEntry& known : base) {
    const auto found = listedAs.find(BankKey(known));
    if (found == listedAs.end() || found->second.empty()) continue;
    const std::size_t i = found->second.front();
    found->second.pop_front();
    expected.push_back(&ours[i]);
    placed[i] = true;
  }
  for (std::size_t i = 0; i < ours.size(); ++i)
    if (!placed[i]) expected.push_back(&ours[i]);
  for (std::size_t i = 0; i < ours.size(); ++i)
    if (expected[i] != &ours[i]) return true;
  return false;
}

// The slots of `list` that hold our banks take them in our order; the banks only others list
// keep their places.
void TakeOurOrder(std::vector<TBankListEntry>& list, const std::vector<TOurBank>& ours) {
  // Each bank of ours takes the first slot not yet taken that names it.
  std::unordered_map<std::string, std::deque<std::size_t>> slotsOf;
  for (std::size_t i = 0; i < list.size(); ++i) slotsOf[BankKey(list[i])].push_back(i);
  std::vector<std::size_t> slots;
  std::vector<TBankListEntry> inOurOrder;
  for (const TOurBank& bank : ours) {
    const auto found = slotsOf.find(BankKey(bank.Entry));
    if (found == slotsOf.end() || found->second.empty()) continue;
    const std::size_t at = found->second.front();
    found->second.pop_front();
    slots.push_back(at);
    inOurOrder.push_back(list[at]);
  }
  std::sort(slots.begin(), slots.end());
  for (std::size_t i = 0; i < slots.size(); ++i) list[slots[i]] = inOurOrder[i];
}

}  // namespace

std::string BankKey(const TBankListEntry& entry) {
  std::string key = FieldText(entry.Directory);
  key += '\0';
  key += FieldText(entry.FileName);
  return key;
}

bool SameBank(const TBankListEntry& a, const TBankListEntry& b) {
  return FieldText(a.Directory) == FieldText(b.Directory) &&
         FieldText(a.FileName) == FieldText(b.FileName);
}

TOptionsFileContents MergeOptionsFile(const TOptionsFileContents& base,
                                      const TOptionsRecord& ourRecord,
                                      const std::vector<TOurBank>& ourBanks,
                                      const TOptionsFileContents& now) {
  TOptionsFileContents merged;
  // Removed: banks we knew that no bank of ours is listed as any more; each takes the first
  // entry of the file that names it.
  std::unordered_set<std::string> stillListed;
  for (const TOurBank& bank : ourBanks)
    if (bank.Listed) stillListed.insert(BankKey(*bank.Listed));
  std::unordered_map<std::string, std::size_t> removed;
  for (const TBankListEntry& known : base.Banks)
    if (const std::string key = BankKey(known); !stillListed.contains(key)) ++removed[key];
  std::vector<TBankListEntry> kept;
  kept.reserve(now.Banks.size());
  for (const TBankListEntry& entry : now.Banks) {
    const auto found = removed.empty() ? removed.end() : removed.find(BankKey(entry));
    if (found != removed.end() && found->second > 0) {
      --found->second;
      continue;
    }
    kept.push_back(entry);
  }
  TIndexedList list(kept);
  for (const TOurBank& bank : ourBanks) {
    if (!bank.Listed) {
      // Added; another process may have listed it as well.
      if (list.Find(BankKey(bank.Entry)) < 0) list.Add(bank.Entry);
    } else if (!SameBytes(bank.Entry, *bank.Listed)) {
      // Renamed (or its entry otherwise changed) in place. A bank others removed meanwhile is
      // listed again: its files are ours under the new name.
      const std::string newKey = BankKey(bank.Entry), oldKey = BankKey(*bank.Listed);
      const std::ptrdiff_t old = list.Find(oldKey);
      const std::ptrdiff_t taken = newKey == oldKey ? old : list.Find(newKey);
      if (old >= 0 && taken >= 0 && taken != old) {
        list.Erase(old);
      } else if (old >= 0) {
        list.Replace(old, bank.Entry);
      } else if (taken < 0) {
        list.Add(bank.Entry);
      }
    }
    // Unchanged banks stay as `now` has them, also when another process removed them.
  }
  merged.Banks = list.Entries();
  if (WeMoved(base.Banks, ourBanks)) TakeOurOrder(merged.Banks, ourBanks);

  const auto* ours = reinterpret_cast<const unsigned char*>(&ourRecord);
  const auto* known = reinterpret_cast<const unsigned char*>(&base.Record);
  const auto* theirs = reinterpret_cast<const unsigned char*>(&now.Record);
  auto* out = reinterpret_cast<unsigned char*>(&merged.Record);
  for (const TRecordUnit& unit : RecordUnits) {
    const bool changedByUs = std::memcmp(ours + unit.Offset, known + unit.Offset, unit.Size) != 0;
    std::memcpy(out + unit.Offset, (changedByUs ? ours : theirs) + unit.Offset, unit.Size);
  }
  merged.Record.BankCount = static_cast<std::int32_t>(merged.Banks.size());
  return merged;
}

namespace {

enum class TFileState { Missing, Read, Unreadable, NotAFile };

// The options file at `path`: read whole as an options file, or why not.
TFileState ReadOptionsFile(const std::string& path, TOptionsFileContents& contents) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return TFileState::Missing;
  if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0)
    return errno == ENOENT ? TFileState::Missing : TFileState::Unreadable;
  if (!S_ISREG(info.st_mode)) return TFileState::NotAFile;
  TReadFile file(path);
  if (!file.IsOpen()) return TFileState::Unreadable;
  // An empty file holds nothing to keep.
  if (file.Size() == 0) return TFileState::NotAFile;
  TOptionsRecord& record = contents.Record;
  std::memset(&record, 0, sizeof record);
  // A short file fills only what it holds, as the start reads it.
  const auto recordBytes =
      static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), OptionsRecordSize));
  if (!file.ReadExact(&record, recordBytes) ||
      std::memcmp(record.Signature, OptionsSignature, sizeof OptionsSignature) != 0)
    return TFileState::Unreadable;
  if (record.BankCount <= 0 || file.Size() <= OptionsRecordSize) return TFileState::Read;
  const std::uint64_t stored = (file.Size() - OptionsRecordSize) / sizeof(TBankListEntry);
  const auto count = static_cast<std::size_t>(
      std::min<std::uint64_t>(stored, static_cast<std::uint64_t>(record.BankCount)));
  try {
    contents.Banks.resize(count);
  } catch (const std::bad_alloc&) {
    return TFileState::Unreadable;
  }
  if (count > 0 && !file.ReadExact(contents.Banks.data(), count * sizeof(TBankListEntry)))
    return TFileState::Unreadable;
  return TFileState::Read;
}

}  // namespace

TLockedOptionsFile::TLockedOptionsFile(const std::string& appDir)
    : path_(appDir + OptionsFileName), lock_(appDir) {
  TOptionsFileContents contents;
  switch (ReadOptionsFile(path_, contents)) {
    case TFileState::Read: now_ = std::move(contents); break;
    case TFileState::Unreadable: keepAside_ = true; break;
    case TFileState::Missing:
    case TFileState::NotAFile: break;
  }
}

bool TLockedOptionsFile::Write(TOptionsFileContents contents) {
  if (keepAside_) {
    // The first free "options.dat.bad-N": an older kept file is never replaced.
    std::string aside;
    for (int n = 1; n < 1000 && aside.empty(); ++n) {
      struct stat info {};
      const std::string candidate = path_ + ".bad-" + std::to_string(n);
      if (::lstat(candidate.c_str(), &info) != 0 && errno == ENOENT) aside = candidate;
    }
    if (aside.empty() || !RenameFile(path_, aside)) return false;
    keepAside_ = false;
    keptAs_ = aside;
  }
  contents.Record.BankCount = static_cast<std::int32_t>(contents.Banks.size());
  TAtomicFile file(path_);
  return file.IsOpen() && file.Write(&contents.Record, sizeof contents.Record) &&
         file.Write(contents.Banks.data(), contents.Banks.size() * sizeof(TBankListEntry)) &&
         file.Commit();
}

std::string KeptAsideText(const std::string& keptAs) {
  return "The options file could not be read; it was kept as " + keptAs;
}

}  // namespace kestrix
