#include "store/BankFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "store/Banks.h"
#include "base/FieldText.h"
#include "base/FileIo.h"
#include "store/Intent.h"
#include "store/Shared.h"

namespace kestrix {

namespace {

std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Anything at all under that name: a file, a folder, a dangling link.
bool PathTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why no file can be made in `directory` (an errno); 0 when one can.
int FolderError(const std::string& directory) {
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return ::access(directory.c_str(), W_OK | X_OK) != 0 ? errno : 0;
}

// ".clb", or a clipboard file's ".000" ... ".009".
bool IsBankFileSuffix(const std::string& suffix) {
  if (suffix == ".clb") return true;
  for (int i = 0; i < MaxClips; ++i) {
    if (suffix == ClipFileSuffix(i)) return true;
  }
  return false;
}

}  // namespace

std::string CannotWriteFolderText(const std::string& folder, int error) {
  std::string shown = folder;
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  std::string text = "Cannot write to the folder " + shown;
  if (error) text += ": " + ErrorText(error);
  return text;
}

bool IsValidBankName(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.size() > LongestBankName) return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7F) return false;
  }
  return IsValidUtf8(name);
}

bool BankNameTaken(const std::string& directory, std::string_view name) {
  const std::string folded = Folded(name);
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(directory, ec)) {
    const std::string file = Folded(item.path().filename().string());
    if (file.size() != folded.size() + 4 || file.compare(0, folded.size(), folded) != 0) continue;
    // Clipboard files left without their bank would show up in a new bank of that name.
    if (IsBankFileSuffix(file.substr(folded.size()))) return true;
  }
  return false;
}

std::string ProposeBankName(const std::string& directory) {
  for (int n = 1;; ++n) {
    std::string name = NewBankName;
    if (n > 1) name += " (" + std::to_string(n) + ")";
    if (!BankNameTaken(directory, name)) return name;
  }
}

TOutcome CheckNewBankName(const std::string& directory, std::string_view name) {
  if (!IsValidBankName(name)) return TOutcome::Fail(InvalidBankNameText);
  if (BankNameTaken(directory, name)) return TOutcome::Fail(BankExistsText);
  return {};
}

TBankHeader NewBankHeader(std::string_view name, const TBankSecurity& security) {
  TBankHeader header{};
  SetFieldText(header.Name, name);
  header.Protected = security.Protected ? 1 : 0;
  if (security.Protected) {
    SetFieldText(header.Login, security.Login);
    SetFieldText(header.Password, security.Password);
  }
  // Stored scrambled over their first 256 bytes, as every reader expects.
  ScrambleText(header.Login, sizeof header.Login - 1);
  ScrambleText(header.Password, sizeof header.Password - 1);
  header.Access = security.Access;
  return header;
}

TOutcome CreateBankFile(const std::string& directory, std::string_view name,
                        const TBankSecurity& security, bool makeDirectory) {
  if (makeDirectory && !IsDirectory(directory)) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
  }
  if (const int error = FolderError(directory)) {
    return TOutcome::Fail(CannotWriteFolderText(directory, error));
  }
  if (TOutcome check = CheckNewBankName(directory, name); !check.Ok()) return check;
  // A login or password cut to fit its field could never be typed again to link the bank.
  constexpr std::size_t room = sizeof TBankHeader::Login - 1;
  static_assert(sizeof TBankHeader::Password - 1 == room);
  if (security.Protected && (security.Login.size() > room || security.Password.size() > room)) {
    return TOutcome::Fail(LoginTooLongText);
  }
  const std::string path = directory + std::string(name) + ".clb";
  if (PathTaken(path)) return TOutcome::Fail(BankExistsText);
  if (!WriteBankFile(path, NewBankHeader(name, security))) {
    return TOutcome::Fail(CannotWriteFolderText(directory, errno));
  }
  return {};
}

TOutcome CreateListedBankFile(const std::string& directory, std::string_view name,
                              const TBankSecurity& security, bool makeDirectory,
                              const TBankListEntry& entry, TIntentRecord& record) {
  const std::string path = directory + std::string(name) + ".clb";
  TIntent intent;
  intent.Made.push_back(path);
  intent.List.push_back({TIntent::ListAdd, path, entry});
  if (!record.Begin(intent)) return TOutcome::Fail(CannotWriteFolderText(directory));
  TOutcome made = CreateBankFile(directory, name, security, makeDirectory);
  if (!made.Ok()) {
    record.Remove();
    return made;
  }
  if (!record.Commit()) {
    RemoveFile(path);
    record.Remove();
    return TOutcome::Fail(CannotWriteFolderText(directory));
  }
  record.KeepUntilListSaved();
  return made;
}

TOutcome MakeBankEntry(const std::string& directory, std::string_view fileName, TBankKind kind,
                       TBankListEntry& entry) {
  entry = TBankListEntry{};
  if (directory.size() >= sizeof entry.Directory || fileName.size() >= sizeof entry.FileName) {
    return TOutcome::Fail(PathTooLongText);
  }
  SetFieldText(entry.Directory, directory);
  SetFieldText(entry.FileName, fileName);
  entry.Kind = kind;
  return {};
}

TOutcome ReadBankHeader(const std::string& path, TBankHeader& header) {
  const std::string base = path.substr(path.rfind('/') + 1);
  if (base.size() <= 4 || base.compare(base.size() - 4, 4, ".clb") != 0) {
    return TOutcome::Fail(NotABankFileText);
  }
  TReadFile file(path);
  std::uint8_t signature[BankSignatureSize];
  if (!file.ReadExact(signature, sizeof signature) || !HasBankSignature(signature) ||
      !file.ReadExact(&header, sizeof header)) {
    return TOutcome::Fail(NotABankFileText);
  }
  return {};
}

std::string UnscrambledField(const char (&field)[257]) {
  char clear[257];
  std::memcpy(clear, field, sizeof clear);
  ScrambleText(clear, sizeof clear - 1);
  return DecodeStoredText(FieldText(clear));
}

bool LoginMatches(const TBankHeader& header, std::string_view login, std::string_view password) {
  return UnscrambledField(header.Login) == login && UnscrambledField(header.Password) == password;
}

bool IsBankOrClipFile(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && IsBankFileSuffix(base.substr(dot))) return true;
  TReadFile file(path);
  std::uint8_t head[ClipFileHeaderSize];
  if (!file.IsOpen()) return false;
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), sizeof head));
  if (!file.ReadExact(head, count)) return false;
  return (count >= BankSignatureSize && HasBankSignature(head)) ||
         (count >= ClipFileHeaderSize && HasClipSignature(head));
}

bool IsBankListed(const TBanks& banks, const std::string& path) {
  std::error_code ec;
  const auto wanted = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  for (int i = 0; i < banks.BankCount(); ++i) {
    std::error_code ec2;
    const auto listed =
        std::filesystem::weakly_canonical(banks.BankFilePath(banks.EntryAt(i)), ec2);
    if (!ec2 && listed == wanted) return true;
  }
  return false;
}

TListedBankFiles::TListedBankFiles(const TBanks& banks) : banks_(banks) {
  for (int i = 0; i < banks.BankCount(); ++i)
    asListed_.insert(banks.BankFilePath(banks.EntryAt(i)));
}

TListedBankFiles::~TListedBankFiles() = default;

bool TListedBankFiles::Contains(const std::string& path) {
  if (asListed_.count(path)) return true;
  std::error_code ec;
  const std::string wanted = std::filesystem::weakly_canonical(path, ec).string();
  if (ec) return false;
  if (!resolved_) {
    resolved_.emplace();
    for (const std::string& listed : asListed_) {
      std::error_code ec2;
      const auto real = std::filesystem::weakly_canonical(listed, ec2);
      if (!ec2) resolved_->insert(real.string());
    }
  }
  return resolved_->count(wanted) != 0;
}

bool RenameBankFiles(const std::string& directory, const std::string& oldClipStem,
                     const std::string& oldBankFile, const std::string& newName,
                     const TBankHeader& header, TIntentRecord& record,
                     const TBankListEntry& newEntry) {
  const std::string newBankFile = directory + newName + ".clb";
  if (!IsValidBankName(newName) || PathTaken(newBankFile)) return false;
  // The new names are made beside the old ones first (hard links, which move no data), and the
  // old names go only once every new one exists: a crash in between leaves a record the next
  // start undoes or finishes.
  TIntent intent;
  intent.Made.push_back(newBankFile);
  for (int i = 0; i < MaxClips; ++i) {
    const std::string from = oldClipStem + ClipFileSuffix(i);
    const std::string to = directory + newName + ClipFileSuffix(i);
    if (!PathTaken(from)) continue;
    // A file already there would be lost.
    if (PathTaken(to)) return false;
    intent.Links.emplace_back(from, to);
    intent.Drop.push_back(from);
  }
  if (oldBankFile != newBankFile) intent.Drop.push_back(oldBankFile);
  intent.List.push_back({TIntent::ListReplace, oldBankFile, newEntry});
  if (!record.Begin(intent)) return false;
  std::size_t linked = 0;
  auto undo = [&] {
    for (std::size_t i = 0; i < linked; ++i) RemoveFile(intent.Links[i].second);
    RemoveFile(newBankFile);
    record.Remove();
    return false;
  };
  if (!WriteBankFile(newBankFile, header)) return undo();
  for (const auto& [from, to] : intent.Links) {
    if (::link(from.c_str(), to.c_str()) != 0) return undo();
    ++linked;
  }
  if (!record.Commit()) return undo();
  for (const auto& path : intent.Drop) RemoveFile(path);
  record.KeepUntilListSaved();
  return true;
}

TDeleteResult DeleteBankFiles(const std::string& bankFile,
                              const std::vector<std::string>& clipFiles, const TMoveToTrash& trash,
                              TIntentRecord* record) {
  std::vector<std::string> present;
  for (const auto& clip : clipFiles) {
    // The same file may be named twice (by the bank's Name and by its FileName).
    const bool seen =
        clip == bankFile || std::find(present.begin(), present.end(), clip) != present.end();
    if (!seen && PathTaken(clip)) present.push_back(clip);
  }
  // Once a file has gone the bank is gone: a crash before the last one has moved leaves a record
  // with which the next start moves the rest, and takes the bank off the list.
  TIntent intent;
  intent.Committed = true;
  if (PathTaken(bankFile)) intent.Drop.push_back(bankFile);
  intent.Drop.insert(intent.Drop.end(), present.begin(), present.end());
  intent.Trash = static_cast<bool>(trash);
  intent.List.push_back({TIntent::ListRemove, bankFile, {}});
  TIntentRecord none{std::string()};
  TIntentRecord& journal = record ? *record : none;
  if (!journal.Begin(intent))
    return trash ? TDeleteResult::TrashUnavailable : TDeleteResult::Failed;
  if (!trash) {
    // The bank file first: once it is gone the bank is gone, and a clipboard file left behind
    // is only a stray file.
    if (!RemoveFile(bankFile)) {
      journal.Remove();
      return TDeleteResult::Failed;
    }
    for (const auto& clip : present) RemoveFile(clip);
    journal.KeepUntilListSaved();
    return TDeleteResult::Deleted;
  }
  // A bank file already gone has nothing to move; its clipboard files still go.
  std::vector<std::string> files;
  if (PathTaken(bankFile)) files.push_back(bankFile);
  files.insert(files.end(), present.begin(), present.end());
  std::vector<std::pair<std::string, std::string>> moved;  // (original, in the trash)
  for (const auto& path : files) {
    std::string trashedAs;
    if (!trash(path, trashedAs)) {
      for (auto it = moved.rbegin(); it != moved.rend(); ++it) RenameFile(it->second, it->first);
      journal.Remove();
      return TDeleteResult::TrashUnavailable;
    }
    moved.emplace_back(path, trashedAs);
  }
  journal.KeepUntilListSaved();
  return TDeleteResult::Deleted;
}

}  // namespace kestrix
