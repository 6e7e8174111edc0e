#include "store/Intent.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "base/FileIo.h"
#include "store/Banks.h"

namespace kestrix {

namespace {

constexpr char RecordPrefix[] = ".kestrix-intent-";
constexpr char Magic[] = "kestrix intent 1\n";
// Far more than ten clipboards' paths and names need: anything larger is not ours.
constexpr std::size_t LargestRecord = 256 * 1024;

// The start time of a process in clock ticks since boot, which tells a process from a later one
// that got the same id. Nothing when the process does not exist.
std::optional<unsigned long long> StartTimeOf(long pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  // The command name in parentheses may hold spaces and parentheses itself.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // Fields 3 (state) to 21 come before the start time, field 22.
  for (int i = 3; i < 22; ++i) fields >> field;
  unsigned long long start = 0;
  if (!(fields >> start)) return std::nullopt;
  return start;
}

std::string ThisProcessTag() {
  static const std::string tag =
      std::to_string(::getpid()) + "-" + std::to_string(StartTimeOf(::getpid()).value_or(0));
  return tag;
}

// "<pid>-<start>-<n>": true when the process that wrote the record still runs.
bool WriterRuns(const std::string& name) {
  long pid = 0;
  unsigned long long start = 0;
  if (std::sscanf(name.c_str(), "%ld-%llu-", &pid, &start) != 2 || pid <= 0) return false;
  const auto now = StartTimeOf(pid);
  return now && *now == start;
}

void PutField(std::string& out, char tag, const void* bytes, std::size_t count) {
  out += tag;
  out += std::to_string(count);
  out += ':';
  out.append(static_cast<const char*>(bytes), count);
  out += '\n';
}

void PutText(std::string& out, char tag, const std::string& text) {
  PutField(out, tag, text.data(), text.size());
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Reads the header of a bank file, sets the clipboard entries and writes it back whole.
void WriteHeaderClips(const std::string& path, const std::vector<TClipEntry>& clips) {
  auto bytes = ReadWholeFile(path);
  if (!bytes || bytes->size() < BankSignatureSize + sizeof(TBankHeader) ||
      !HasBankSignature(bytes->data()) || clips.size() != MaxClips) {
    return;
  }
  TBankHeader header;
  std::memcpy(&header, bytes->data() + BankSignatureSize, sizeof header);
  std::copy(clips.begin(), clips.end(), header.Clips);
  WriteBankFile(path, header);
}

}  // namespace

std::string FileIdentity(const std::string& path) {
  const TFileStamp stamp = StampOf(path);
  if (!stamp.Exists) return {};
  return std::to_string(stamp.Device) + ' ' + std::to_string(stamp.Inode) + ' ' +
         std::to_string(stamp.Size) + ' ' + std::to_string(stamp.Seconds) + ' ' +
         std::to_string(stamp.Nanoseconds) + ' ' + std::to_string(stamp.ChangeSeconds) + ' ' +
         std::to_string(stamp.ChangeNanoseconds);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string EncodeIntent(const TIntent& intent) {
  std::string out = Magic;
  PutText(out, 'c', intent.Committed ? "1" : "0");
  for (const auto& [from, to] : intent.Links) {
    PutText(out, 'l', from);
    PutText(out, 'L', to);
  }
  for (const auto& path : intent.Made) PutText(out, 'm', path);
  for (const auto& [from, to] : intent.Places) {
    PutText(out, 'p', from);
    PutText(out, 'P', to);
  }
  if (!intent.HeaderFile.empty()) {
    PutText(out, 'h', intent.HeaderFile);
    PutField(out, 'H', intent.HeaderClips.data(), intent.HeaderClips.size() * sizeof(TClipEntry));
  }
  for (const auto& path : intent.Drop) PutText(out, 'd', path);
  PutText(out, 't', intent.Trash ? "1" : "0");
  for (const auto& [path, identity] : intent.DropUnchanged) {
    PutText(out, 'u', path);
    PutText(out, 'U', identity);
  }
  for (const auto& change : intent.List) {
    const char kind = static_cast<char>('0' + change.Kind);
    PutField(out, 'b', &kind, 1);
    PutText(out, 'f', change.ListedFile);
    PutField(out, 'e', &change.NewEntry, sizeof change.NewEntry);
  }
  PutText(out, 'z', "");  // the end: a record cut short lacks it
  return out;
}

std::optional<TIntent> DecodeIntent(const std::string& bytes) {
  if (bytes.compare(0, sizeof Magic - 1, Magic) != 0) return std::nullopt;
  TIntent intent;
  std::string pendingFrom;
  char pendingTag = 0;
  std::size_t at = sizeof Magic - 1;
  while (at < bytes.size()) {
    const char tag = bytes[at++];
    const std::size_t colon = bytes.find(':', at);
    if (colon == std::string::npos || colon == at || colon - at > 7) return std::nullopt;
    std::size_t count = 0;
    for (std::size_t i = at; i < colon; ++i) {
      if (bytes[i] < '0' || bytes[i] > '9') return std::nullopt;
      count = count * 10 + static_cast<std::size_t>(bytes[i] - '0');
    }
    if (count > bytes.size() - colon - 1 || bytes.size() - colon - 1 - count < 1 ||
        bytes[colon + 1 + count] != '\n') {
      return std::nullopt;
    }
    std::string value = bytes.substr(colon + 1, count);
    at = colon + 2 + count;
    // A path's second half must follow its first at once.
    if ((tag == 'L' && pendingTag != 'l') || (tag == 'P' && pendingTag != 'p') ||
        (tag == 'U' && pendingTag != 'u'))
      return std::nullopt;
    if (pendingTag && tag != 'L' && tag != 'P' && tag != 'U') return std::nullopt;
    switch (tag) {
      case 'c': intent.Committed = value == "1"; break;
      case 'l':
      case 'p':
      case 'u':
        pendingTag = tag;
        pendingFrom = std::move(value);
        continue;
      case 'L': intent.Links.emplace_back(std::move(pendingFrom), std::move(value)); break;
      case 'P': intent.Places.emplace_back(std::move(pendingFrom), std::move(value)); break;
      case 'U': intent.DropUnchanged.emplace_back(std::move(pendingFrom), std::move(value)); break;
      case 'm': intent.Made.push_back(std::move(value)); break;
      case 'h': intent.HeaderFile = std::move(value); break;
      case 'H':
        if (value.size() != MaxClips * sizeof(TClipEntry)) return std::nullopt;
        intent.HeaderClips.resize(MaxClips);
        std::memcpy(intent.HeaderClips.data(), value.data(), value.size());
        break;
      case 'd': intent.Drop.push_back(std::move(value)); break;
      case 't': intent.Trash = value == "1"; break;
      case 'b':
        if (value.size() != 1 || value[0] < '0' || value[0] > '0' + TIntent::ListAdd)
          return std::nullopt;
        intent.List.push_back({static_cast<TIntent::TListKind>(value[0] - '0'), {}, {}});
        break;
      case 'f':
        if (intent.List.empty()) return std::nullopt;
        intent.List.back().ListedFile = std::move(value);
        break;
      case 'e': {
        if (intent.List.empty() || value.size() != sizeof(TBankListEntry)) return std::nullopt;
        TBankListEntry& entry = intent.List.back().NewEntry;
        std::memcpy(&entry, value.data(), value.size());
        // Fields end in a zero whatever the file says.
        entry.Directory[sizeof entry.Directory - 1] = 0;
        entry.FileName[sizeof entry.FileName - 1] = 0;
        break;
      }
      case 'z': return at == bytes.size() ? std::optional<TIntent>(intent) : std::nullopt;
      default: return std::nullopt;
    }
    pendingTag = 0;
  }
  return std::nullopt;
}

TIntentRecord::TIntentRecord(std::string appDir) : appDir_(std::move(appDir)) {
  static std::atomic<unsigned> sequence{0};
  if (!appDir_.empty())
    path_ = appDir_ + RecordPrefix + ThisProcessTag() + "-" + std::to_string(++sequence);
}

TIntentRecord::~TIntentRecord() {
  if (!keep_) Remove();
}

bool TIntentRecord::Begin(const TIntent& intent) {
  intent_ = intent;
  if (path_.empty()) return true;
  const std::string bytes = EncodeIntent(intent_);
  return WriteFileAtomically(path_, bytes.data(), bytes.size());
}

bool TIntentRecord::Commit() {
  intent_.Committed = true;
  if (path_.empty()) return true;
  const std::string bytes = EncodeIntent(intent_);
  return WriteFileAtomically(path_, bytes.data(), bytes.size());
}

void TIntentRecord::Remove() {
  if (!path_.empty()) RemoveFile(path_);
  keep_ = false;
}

void CompleteIntents(const std::string& appDir) {
  const std::string mine = RecordPrefix + ThisProcessTag() + "-";
  DIR* dir = ::opendir(appDir.c_str());
  if (!dir) return;
  std::vector<std::string> done;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, mine.c_str(), mine.size()) != 0) continue;
    const std::string path = appDir + entry->d_name;
    const auto bytes = ReadWholeFile(path);
    if (!bytes || bytes->size() > LargestRecord) continue;
    const auto intent = DecodeIntent(std::string(bytes->begin(), bytes->end()));
    if (intent && intent->Committed) done.push_back(path);
  }
  ::closedir(dir);
  for (const auto& path : done) RemoveFile(path);
}

std::vector<std::pair<std::string, TIntent>> InterruptedIntents(const std::string& appDir,
                                                                const TFolderListing* listing) {
  struct TFound {
    struct timespec When;
    std::string Path;
    TIntent Intent;
  };
  std::vector<TFound> found;
  constexpr std::size_t prefix = sizeof RecordPrefix - 1;
  ForEachFolderName(appDir, listing, [&](const char* name, unsigned char) {
    if (std::strncmp(name, RecordPrefix, prefix) != 0 || WriterRuns(name + prefix)) return;
    const std::string path = appDir + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > LargestRecord) {
      return;
    }
    const auto bytes = ReadWholeFile(path);
    if (!bytes) return;
    auto intent = DecodeIntent(std::string(bytes->begin(), bytes->end()));
    // A record cut short was never begun: the operation had changed nothing yet.
    found.push_back({st.st_mtim, path, intent.value_or(TIntent{})});
  });
  std::sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
    if (a.When.tv_sec != b.When.tv_sec) return a.When.tv_sec < b.When.tv_sec;
    if (a.When.tv_nsec != b.When.tv_nsec) return a.When.tv_nsec < b.When.tv_nsec;
    return a.Path < b.Path;
  });
  std::vector<std::pair<std::string, TIntent>> out;
  for (auto& item : found) out.emplace_back(std::move(item.Path), std::move(item.Intent));
  return out;
}

// A file written whole goes through a temporary file beside it: one killed while writing left
// that behind, in folders (a shared bank's, say) that no later write into them may ever sweep.
void RemoveDeadTempFilesBeside(const TIntent& intent) {
  std::set<std::string> folders;
  const auto add = [&](const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) folders.insert(path.substr(0, slash + 1));
  };
  for (const auto& [from, to] : intent.Links) add(to);
  for (const auto& path : intent.Made) add(path);
  for (const auto& [from, to] : intent.Places) add(to);
  if (!intent.HeaderFile.empty()) add(intent.HeaderFile);
  for (const auto& path : intent.Drop) add(path);
  for (const auto& [path, identity] : intent.DropUnchanged) add(path);
  for (const auto& folder : folders) RemoveDeadTempFiles(folder, TempFilePrefix);
}

void ReplayIntentFiles(const TIntent& intent, const TTrashFile& trash) {
  RemoveDeadTempFilesBeside(intent);
  if (!intent.Committed) {
    // Only new names exist beside the old ones: removing them leaves the old state.
    for (const auto& [from, to] : intent.Links) {
      if (SameFile(from, to)) RemoveFile(to);
    }
    for (const auto& path : intent.Made) RemoveFile(path);
    return;
  }
  for (const auto& [from, to] : intent.Places) {
    if (from.empty()) {
      RemoveFile(to);
      continue;
    }
    // A source already removed was put into place before: what is at `to` is the new file.
    if (!Exists(from) || SameFile(from, to)) continue;
    RemoveFile(to);
    ::link(from.c_str(), to.c_str());
  }
  if (!intent.HeaderFile.empty()) WriteHeaderClips(intent.HeaderFile, intent.HeaderClips);
  for (const auto& path : intent.Drop) {
    if (!Exists(path)) continue;
    if (!intent.Trash || !trash || !trash(path)) RemoveFile(path);
  }
  for (const auto& [path, identity] : intent.DropUnchanged) {
    if (FileIdentity(path) == identity) RemoveFile(path);
  }
}

bool FinishInterruptedFileOperations(const std::string& directory, const TFolderListing* listing) {
  bool replayed = false;
  for (const auto& [path, intent] : InterruptedIntents(directory, listing)) {
    if (!intent.List.empty()) continue;
    ReplayIntentFiles(intent, nullptr);
    RemoveFile(path);
    replayed = true;
  }
  return replayed;
}

void ApplyIntentToList(const TIntent& intent, std::vector<TBankListEntry>& entries,
                       const std::function<std::string(const TBankListEntry&)>& bankFileOf) {
  if (!intent.Committed) return;
  for (const auto& change : intent.List) {
    auto listed = std::find_if(entries.begin(), entries.end(), [&](const TBankListEntry& entry) {
      return bankFileOf(entry) == change.ListedFile;
    });
    switch (change.Kind) {
      case TIntent::ListReplace:
        if (listed != entries.end()) *listed = change.NewEntry;
        break;
      case TIntent::ListRemove:
        if (listed != entries.end()) entries.erase(listed);
        break;
      case TIntent::ListAdd:
        if (listed == entries.end() && Exists(change.ListedFile))
          entries.push_back(change.NewEntry);
        break;
      case TIntent::ListNone: break;
    }
  }
}

}  // namespace kestrix
