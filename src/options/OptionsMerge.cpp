#include "options/OptionsMerge.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>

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

// The index of the first entry of `list` that names `bank`'s file, not counting `skip`ped ones.
std::ptrdiff_t Find(const std::vector<TBankListEntry>& list, const TBankListEntry& bank,
                    const std::vector<bool>* skip = nullptr) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if ((!skip || !(*skip)[i]) && SameBank(list[i], bank)) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

// Whether we moved a bank: our order differs from the one our own changes alone would give
// (the list we last knew, less what we removed, renamed in place, with our new banks after).
bool WeMoved(const std::vector<TBankListEntry>& base, const std::vector<TOurBank>& ours) {
  std::vector<const TOurBank*> expected;
  std::vector<bool> placed(ours.size(), false);
  for (const TBankListEntry& known : base) {
    for (std::size_t i = 0; i < ours.size(); ++i) {
      if (!placed[i] && ours[i].Listed && SameBank(*ours[i].Listed, known)) {
        expected.push_back(&ours[i]);
        placed[i] = true;
        break;
      }
    }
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
  std::vector<bool> used(list.size(), false);
  std::vector<std::size_t> slots;
  std::vector<TBankListEntry> inOurOrder;
  for (const TOurBank& bank : ours) {
    const std::ptrdiff_t at = Find(list, bank.Entry, &used);
    if (at < 0) continue;
    used[static_cast<std::size_t>(at)] = true;
    slots.push_back(static_cast<std::size_t>(at));
    inOurOrder.push_back(list[static_cast<std::size_t>(at)]);
  }
  std::sort(slots.begin(), slots.end());
  for (std::size_t i = 0; i < slots.size(); ++i) list[slots[i]] = inOurOrder[i];
}

}  // namespace

bool SameBank(const TBankListEntry& a, const TBankListEntry& b) {
  return FieldText(a.Directory) == FieldText(b.Directory) &&
         FieldText(a.FileName) == FieldText(b.FileName);
}

TOptionsFileContents MergeOptionsFile(const TOptionsFileContents& base,
                                      const TOptionsRecord& ourRecord,
                                      const std::vector<TOurBank>& ourBanks,
                                      const TOptionsFileContents& now) {
  TOptionsFileContents merged;
  std::vector<TBankListEntry>& list = merged.Banks;
  list = now.Banks;
  // Removed: banks we knew that no bank of ours is listed as any more.
  for (const TBankListEntry& known : base.Banks) {
    const bool kept = std::any_of(ourBanks.begin(), ourBanks.end(), [&](const TOurBank& bank) {
      return bank.Listed && SameBank(*bank.Listed, known);
    });
    if (kept) continue;
    if (const std::ptrdiff_t at = Find(list, known); at >= 0) list.erase(list.begin() + at);
  }
  for (const TOurBank& bank : ourBanks) {
    if (!bank.Listed) {
      // Added; another process may have listed it as well.
      if (Find(list, bank.Entry) < 0) list.push_back(bank.Entry);
    } else if (!SameBytes(bank.Entry, *bank.Listed)) {
      // Renamed (or its entry otherwise changed) in place. A bank others removed meanwhile is
      // listed again: its files are ours under the new name.
      const std::ptrdiff_t old = Find(list, *bank.Listed);
      const std::ptrdiff_t taken =
          SameBank(bank.Entry, *bank.Listed) ? old : Find(list, bank.Entry);
      if (old >= 0 && taken >= 0 && taken != old) {
        list.erase(list.begin() + old);
      } else if (old >= 0) {
        list[static_cast<std::size_t>(old)] = bank.Entry;
      } else if (taken < 0) {
        list.push_back(bank.Entry);
      }
    }
    // Unchanged banks stay as `now` has them, also when another process removed them.
  }
  if (WeMoved(base.Banks, ourBanks)) TakeOurOrder(list, ourBanks);

  const auto* ours = reinterpret_cast<const unsigned char*>(&ourRecord);
  const auto* known = reinterpret_cast<const unsigned char*>(&base.Record);
  const auto* theirs = reinterpret_cast<const unsigned char*>(&now.Record);
  auto* out = reinterpret_cast<unsigned char*>(&merged.Record);
  for (const TRecordUnit& unit : RecordUnits) {
    const bool changedByUs = std::memcmp(ours + unit.Offset, known + unit.Offset, unit.Size) != 0;
    std::memcpy(out + unit.Offset, (changedByUs ? ours : theirs) + unit.Offset, unit.Size);
  }
  merged.Record.BankCount = static_cast<std::int32_t>(list.size());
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
