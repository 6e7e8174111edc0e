#include "store/Rearrange.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cerrno>
#include <random>
#include <utility>

#include "base/FileIo.h"
#include "base/UniqueFd.h"
#include "store/ClipFile.h"
#include "store/Intent.h"
#include "store/Shared.h"

namespace kestrix {

int SizeKey(const TClipSlot& slot) { return slot.Size; }

int DateKey(const TClipSlot& slot) {
  const TLocalTime t = DecodeDateTime(slot.Date);
  return (((t.Year * 12 + t.Month) * 31 + t.Day) * 24 + t.Hour) * 60 + t.Minute;
}

int TypeKey(const TClipSlot& slot) {
  if (slot.Size == 0) return 0;
  switch (slot.ClipType) {
    case ctText: return 5000;
    case ctGraphics: return 4000;
    case ctRTF: return 3000;
    case ctHTML: return 2000;
    default: return 1000;
  }
}

namespace {

// Temporary names: "rename-" + six letters or digits + ".tmp", beside the clipboard files (a
// rename cannot cross file systems). Earlier versions used one fixed "rename.tmp".
constexpr char SwapPrefix[] = "rename-";
constexpr char SwapSuffix[] = ".tmp";
constexpr char OldSwapName[] = "rename.tmp";
constexpr std::size_t SwapTail = 6;

bool IsSwapName(std::string_view name) {
  if (name == OldSwapName) return true;
  constexpr std::size_t prefix = sizeof SwapPrefix - 1, suffix = sizeof SwapSuffix - 1;
  if (name.size() != prefix + SwapTail + suffix || !name.starts_with(SwapPrefix) ||
      !name.ends_with(SwapSuffix)) {
    return false;
  }
  for (char c : name.substr(prefix, SwapTail)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string SwapName() {
  static std::mt19937_64 random(std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()));
  static constexpr char Letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = SwapPrefix;
  for (std::size_t i = 0; i < SwapTail; ++i) name += Letters[random() % (sizeof Letters - 1)];
  return name + SwapSuffix;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

enum class TMove { Moved, NoSource, Blocked };

// A rename that never replaces what is at `to`.
TMove MoveWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return TMove::Moved;
  if (errno == ENOENT) return TMove::NoSource;
  if (!Unsupported(errno)) return TMove::Blocked;
  // Network file systems: a hard link is made only where no name is.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return TMove::Moved;
  }
  if (errno == ENOENT) return TMove::NoSource;
  if (errno == EEXIST || Exists(to)) return TMove::Blocked;
  // Nor hard links: look, then rename, the best such a file system allows.
  if (::rename(from.c_str(), to.c_str()) == 0) return TMove::Moved;
  return errno == ENOENT ? TMove::NoSource : TMove::Blocked;
}

// A read lock on a file being exchanged, held while it is under a temporary name: it goes with the
// file through every rename, and ends when this process does. A temporary without a lock holder
// is a leftover. Locking is best effort: without it, the exchange still goes ahead.
class TExchangeLock {
 public:
  explicit TExchangeLock(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (fd_.IsOpen()) ::fcntl(fd_.Get(), F_OFD_SETLK, &lock);
  }

 private:
  TUniqueFd fd_;
};

// True when a process still holds the lock of an exchange on the file.
bool InUse(const std::string& path) {
  const TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.IsOpen()) return true;  // cannot tell: leave it be
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  struct stat st {};
  return ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
         ::fcntl(fd.Get(), F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

bool ExchangeThroughTemporary(const std::string& a, const std::string& b,
                              std::vector<std::string>& strays) {
  const std::string directory = DirectoryOf(a);
  TExchangeLock lock(a);
  std::string temp;
  for (int attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
    const std::string candidate = directory + SwapName();
    switch (MoveWithoutReplacing(a, candidate)) {
      case TMove::Moved: temp = candidate; break;
      case TMove::NoSource: return false;
      case TMove::Blocked:
        if (!Exists(candidate)) return false;  // `a` cannot be moved at all
        break;
    }
  }
  if (temp.empty()) return false;
  const TMove second = MoveWithoutReplacing(b, a);
  if (second == TMove::Blocked) {
    // `b` cannot take the place of `a`: `a` goes back and neither moves.
    if (MoveWithoutReplacing(temp, a) != TMove::Moved) strays.push_back(temp);
    return false;
  }
  // Another process may have filled `b` meanwhile: then the file stays where it is, kept.
  if (MoveWithoutReplacing(temp, b) != TMove::Moved) strays.push_back(temp);
  return true;
}

// Puts a leftover clipboard file into the first empty clipboard of the bank; false when there is
// none, or the file is no readable clipboard file.
bool PutBack(TBanks& banks, TBankItem& bank, const std::string& leftover) {
  TClipSlot probe;
  if (!LoadClipSlot(leftover, probe)) return false;
  for (int i = 0; i < MaxClips; ++i) {
    const std::string path = banks.ClipFilePath(bank, i);
    if (bank.Slots[i].Size != 0 || Exists(path)) continue;
    if (MoveWithoutReplacing(leftover, path) != TMove::Moved) continue;
    banks.ReloadClip(bank, i, path);
    bank.Header.Clips[i] = TClipEntry{};
    bank.Modified = 1;
    return true;
  }
  return false;
}

// The leftovers of interrupted exchanges in the bank's folder, whose process has ended.
std::vector<std::string> Leftovers(const std::string& directory) {
  std::vector<std::string> found;
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return found;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsSwapName(entry->d_name)) continue;
    const std::string path = directory + entry->d_name;
    if (!InUse(path)) found.push_back(path);
  }
  ::closedir(dir);
  return found;
}

}  // namespace

bool ExchangeClipFiles(const std::string& a, const std::string& b, std::vector<std::string>& strays,
                       TExchangeWay way) {
  const bool hasA = Exists(a), hasB = Exists(b);
  if (hasA && hasB) {
    if (way == TExchangeWay::Atomic &&
        ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) {
      return true;
    }
    if (way == TExchangeWay::Atomic && !Unsupported(errno)) return false;  // nothing moved
    return ExchangeThroughTemporary(a, b, strays);
  }
  // An empty clipboard has no file: the other file just moves.
  if (hasA) return MoveWithoutReplacing(a, b) != TMove::Blocked;
  if (hasB) return MoveWithoutReplacing(b, a) != TMove::Blocked;
  return true;
}

std::vector<std::string> RearrangeClips(TBanks& banks, TBankItem& bank, TClipKey key,
                                        bool descending) {
  std::vector<std::string> kept;
  if (!bank.HasRight(baCopying)) return kept;
  const std::string directory = banks.BankDirectory(bank);
  // A clipboard that a killed rearrangement of an earlier version left aside takes part in the
  // sort, so that it is seen.
  for (const auto& leftover : Leftovers(directory)) {
    if (!PutBack(banks, bank, leftover)) kept.push_back(leftover);
  }
  // The new order first: slot i takes the clipboard that was in slot order[i].
  int order[MaxClips];
  for (int i = 0; i < MaxClips; ++i) order[i] = i;
  for (int i = 0; i < MaxClips; ++i) {
    int best = key(bank.Slots[order[i]]);
    int bestIndex = i;
    for (int j = i; j < MaxClips; ++j) {
      const int k = key(bank.Slots[order[j]]);
      if (descending ? k > best : k < best) {
        best = k;
        bestIndex = j;
      }
    }
    std::swap(order[i], order[bestIndex]);
  }
  if (std::is_sorted(std::begin(order), std::end(order))) return kept;

  // Every file that moves gets a second name first (a hard link, kept under the record), so that
  // the files can then be put into their new places and the header written, and a crash at any
  // point leaves what the next start needs to undo or finish the whole rearrangement.
  TIntent intent;
  std::string stage[MaxClips];
  for (int j = 0; j < MaxClips; ++j) {
    const std::string path = banks.ClipFilePath(bank, j);
    if (order[j] == j || !Exists(path)) continue;
    stage[j] = directory + TempFilePrefix + "moving-" + std::to_string(::getpid()) + "-" +
               std::to_string(j);
    intent.Links.emplace_back(path, stage[j]);
    intent.Drop.push_back(stage[j]);
  }
  for (int i = 0; i < MaxClips; ++i) {
    if (order[i] != i) intent.Places.emplace_back(stage[order[i]], banks.ClipFilePath(bank, i));
  }
  TBankHeader header = bank.Header;
  for (int i = 0; i < MaxClips; ++i) header.Clips[i] = bank.Header.Clips[order[i]];
  const std::string stem = banks.ClipFilePath(bank, 0);
  intent.HeaderFile = stem.substr(0, stem.size() - ClipFileSuffix(0).size()) + ".clb";
  intent.HeaderClips.assign(std::begin(header.Clips), std::end(header.Clips));

  TIntentRecord record(banks.AppDir());
  if (!record.Begin(intent)) return kept;
  std::size_t linked = 0;
  for (const auto& [from, to] : intent.Links) {
    if (::link(from.c_str(), to.c_str()) != 0) break;
    ++linked;
  }
  if (linked != intent.Links.size() || !record.Commit()) {
    for (std::size_t i = 0; i < linked; ++i) RemoveFile(intent.Links[i].second);
    return kept;  // nothing moved; the record goes with `record`
  }
  TIntent places = intent;
  places.Committed = true;
  places.HeaderFile.clear();
  places.Drop.clear();
  ReplayIntentFiles(places, nullptr);

  TClipSlot slots[MaxClips];
  for (int i = 0; i < MaxClips; ++i) slots[i] = bank.Slots[order[i]];
  std::copy(std::begin(slots), std::end(slots), bank.Slots);
  std::copy(std::begin(header.Clips), std::end(header.Clips), bank.Header.Clips);
  // Written now, with the moves; should that fail, the next save tries again.
  bank.Modified = 1;
  banks.SaveBankHeader(bank);
  for (const auto& path : intent.Drop) RemoveFile(path);
  return kept;
}

}  // namespace kestrix
