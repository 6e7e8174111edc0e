#include "store/BankFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "store/Banks.h"
#include "base/FieldText.h"
#include "base/FileIo.h"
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

// ".clb", or a clipboard file's ".000" ... ".009".
bool IsBankFileSuffix(const std::string& suffix) {
  if (suffix == ".clb") return true;
  for (int i = 0; i < MaxClips; ++i) {
    if (suffix == ClipFileSuffix(i)) return true;
  }
  return false;
}

}  // namespace

std::string CannotWriteFolderText(const std::string& folder) {
  std::string shown = folder;
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return "Cannot write to the folder " + shown;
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
  if (!IsDirectory(directory) || ::access(directory.c_str(), W_OK | X_OK) != 0) {
    return TOutcome::Fail(CannotWriteFolderText(directory));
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
    return TOutcome::Fail(CannotWriteFolderText(directory));
  }
  return {};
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
        std::filesystem::weakly_canonical(banks.BankFilePath(banks.BankAt(i)->Entry), ec2);
    if (!ec2 && listed == wanted) return true;
  }
  return false;
}

bool RenameBankFiles(const std::string& directory, const std::string& oldClipStem,
                     const std::string& oldBankFile, const std::string& newName,
                     const TBankHeader& header) {
  const std::string newBankFile = directory + newName + ".clb";
  if (!IsValidBankName(newName) || PathTaken(newBankFile) || !WriteBankFile(newBankFile, header)) {
    return false;
  }
  std::vector<int> moved;
  auto undo = [&] {
    for (int i : moved)
      RenameFile(directory + newName + ClipFileSuffix(i), oldClipStem + ClipFileSuffix(i));
    RemoveFile(newBankFile);
  };
  for (int i = 0; i < MaxClips; ++i) {
    const std::string from = oldClipStem + ClipFileSuffix(i);
    const std::string to = directory + newName + ClipFileSuffix(i);
    if (!PathTaken(from)) continue;
    // A file already there would be overwritten by the rename, and lost.
    if (PathTaken(to) || !RenameFile(from, to)) {
      undo();
      return false;
    }
    moved.push_back(i);
  }
  if (oldBankFile != newBankFile) RemoveFile(oldBankFile);
  return true;
}

TDeleteResult DeleteBankFiles(const std::string& bankFile,
                              const std::vector<std::string>& clipFiles,
                              const TMoveToTrash& trash) {
  std::vector<std::string> present;
  for (const auto& clip : clipFiles) {
    // The same file may be named twice (by the bank's Name and by its FileName).
    const bool seen =
        clip == bankFile || std::find(present.begin(), present.end(), clip) != present.end();
    if (!seen && PathTaken(clip)) present.push_back(clip);
  }
  if (!trash) {
    // The bank file first: once it is gone the bank is gone, and a clipboard file left behind
    // is only a stray file.
    if (!RemoveFile(bankFile)) return TDeleteResult::Failed;
    for (const auto& clip : present) RemoveFile(clip);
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
      return TDeleteResult::TrashUnavailable;
    }
    moved.emplace_back(path, trashedAs);
  }
  return TDeleteResult::Deleted;
}

}  // namespace kestrix
