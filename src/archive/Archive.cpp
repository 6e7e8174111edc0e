#include "archive/Archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "store/Banks.h"
#include "store/FieldText.h"
#include "store/FileIo.h"
#include "store/Shared.h"

namespace kestrix {

namespace {

constexpr std::size_t CopyPiece = 64 * 1024;

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

// A temporary file "kcb..." in $TMPDIR that is removed when this goes out of scope.
class TTempFile {
 public:
  TTempFile() {
    std::string pattern = TempDirectory() + "/kcbXXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ >= 0) path_ = pattern;
  }
  ~TTempFile() { Remove(); }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  void Remove() {
    Close();
    if (!path_.empty()) RemoveFile(path_);
    path_.clear();
  }
  bool Close() {
    if (fd_ < 0) return true;
    bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

bool WriteAllAt(int fd, const std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  while (count > 0) {
    ssize_t put = ::pwrite(fd, bytes, count, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    offset += static_cast<std::uint64_t>(put);
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

// Writes the package to a file in large pieces; counts written before their items are patched.
class TPackageWriter {
 public:
  explicit TPackageWriter(int fd) : fd_(fd) { buffer_.reserve(CopyPiece); }

  std::uint64_t Position() const { return flushed_ + buffer_.size(); }
  bool Ok() const { return ok_; }

  void Put(const std::uint8_t* bytes, std::size_t count) {
    if (buffer_.size() + count > CopyPiece) Flush();
    if (count >= CopyPiece) {
      ok_ = ok_ && WriteAllAt(fd_, bytes, count, flushed_);
      flushed_ += count;
    } else {
      buffer_.insert(buffer_.end(), bytes, bytes + count);
    }
  }
  void PutInt32(std::int32_t value) {
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    Put(bytes, 4);
  }
  void PatchInt32(std::uint64_t offset, std::int32_t value) {
    Flush();
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    ok_ = ok_ && WriteAllAt(fd_, bytes, 4, offset);
  }
  // Size, then the whole file. False when the file cannot be stored whole: too large for the
  // size field, or it shrank while being read.
  bool PutFile(TReadFile& file) {
    if (file.Size() > INT32_MAX) return false;
    PutInt32(static_cast<std::int32_t>(file.Size()));
    std::vector<std::uint8_t> piece(std::min<std::uint64_t>(file.Size(), CopyPiece));
    while (file.Remaining() > 0) {
      std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(file.Remaining(), CopyPiece));
      if (!file.ReadExact(piece.data(), count)) return false;
      Put(piece.data(), count);
    }
    return ok_;
  }
  bool Flush() {
    if (!buffer_.empty()) {
      ok_ = ok_ && WriteAllAt(fd_, buffer_.data(), buffer_.size(), flushed_);
      flushed_ += buffer_.size();
      buffer_.clear();
    }
    return ok_;
  }

 private:
  int fd_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t flushed_ = 0;
  bool ok_ = true;
};

// Steps 2 to 5 of the export: the package in `temp`. False on a failure or a cancel.
bool WritePackage(const std::vector<TExportBank>& banks, TTempFile& temp,
                  const TTerminateRequest& terminated) {
  TPackageWriter out(temp.Fd());
  std::int32_t bankCount = 0;
  out.PutInt32(0);
  for (const auto& bank : banks) {
    const std::string stem = bank.Directory + bank.FileName;
    TReadFile bankFile(stem + ".clb");
    if (!bankFile.IsOpen()) continue;  // a bank deleted since it was listed is left out
    ++bankCount;
    if (!out.PutFile(bankFile)) return false;
    bankFile.Close();
    const std::uint64_t countAt = out.Position();
    std::int32_t clipCount = 0;
    out.PutInt32(0);
    for (int i = 0; i < MaxClips; ++i) {
      if (terminated()) return false;
      TReadFile clipFile(stem + ClipFileSuffix(i));
      if (!clipFile.IsOpen()) continue;
      if (!out.PutFile(clipFile)) return false;
      ++clipCount;
    }
    out.PatchInt32(countAt, clipCount);
  }
  out.PatchInt32(0, bankCount);
  return out.Flush() && temp.Close();
}

}  // namespace

std::string ArchiveTargetName(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  return base.find('.') == std::string::npos ? fileName + ArchiveExtension : fileName;
}

bool WriteArchive(const std::vector<TExportBank>& banks, const std::string& fileName,
                  TStopFlag& stopFlag, const TTerminateRequest& terminated) {
  const std::string target = ArchiveTargetName(fileName);
  TTempFile package;
  if (!package.IsOpen()) return false;
  if (!WritePackage(banks, package, terminated)) return false;
  if (terminated()) return false;

  TTempFile packed;
  if (!packed.IsOpen() || !packed.Close()) return false;
  bool stopped = false;
  if (!CompressFile(package.Path(), packed.Path(), stopFlag, &stopped)) return false;
  // A raised stop flag means the stream is cut short: never let it become an archive.
  if (stopped || terminated()) return false;
  package.Remove();

  TAtomicFile archive(target);
  if (!archive.IsOpen()) return false;
  TReadFile stream(packed.Path());
  if (!stream.IsOpen()) return false;
  if (!archive.Write(ArchiveSignature, ArchiveSignatureSize)) return false;
  std::vector<std::uint8_t> piece(CopyPiece);
  while (stream.Remaining() > 0) {
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(stream.Remaining(), CopyPiece));
    if (!stream.ReadExact(piece.data(), count) || !archive.Write(piece.data(), count)) return false;
  }
  stream.Close();
  packed.Remove();
  if (terminated()) return false;
  if (!archive.Commit()) return false;
  stopFlag = 1;
  return true;
}

// --- Reading ---------------------------------------------------------------------------------

std::string TArchiveBank::Name() const {
  TBankHeader header;
  std::memcpy(&header, BankFile.data() + BankSignatureSize, sizeof header);
  return FieldText(header.Name);
}

namespace {

class TPackageReader {
 public:
  explicit TPackageReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Remaining() const { return bytes_.size() - at_; }
  bool Int32(std::int32_t& value) {
    if (Remaining() < 4) return false;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{bytes_[at_ + i]} << (8 * i);
    at_ += 4;
    value = static_cast<std::int32_t>(v);
    return true;
  }
  std::span<const std::uint8_t> Take(std::size_t count) {
    auto piece = bytes_.subspan(at_, count);
    at_ += count;
    return piece;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

std::string Damaged(const std::string& what) { return "The archive is damaged: " + what; }

}  // namespace

bool WalkPackage(std::span<const std::uint8_t> package, std::vector<TArchiveBank>& banks,
                 std::string& error) {
  banks.clear();
  TPackageReader in(package);
  std::int32_t bankCount;
  if (!in.Int32(bankCount)) return error = Damaged("it holds no bank count"), false;
  // Each bank takes at least its two counts and a whole bank file.
  constexpr std::size_t SmallestBank = 4 + BankFileSize + 4;
  if (bankCount < 0 || static_cast<std::size_t>(bankCount) > in.Remaining() / SmallestBank) {
    return error = Damaged("it announces " + std::to_string(bankCount) + " banks"), false;
  }
  for (std::int32_t b = 0; b < bankCount; ++b) {
    const std::string which = "bank " + std::to_string(b + 1);
    std::int32_t size;
    if (!in.Int32(size) || size < 0 || static_cast<std::size_t>(size) > in.Remaining()) {
      return error = Damaged(which + " runs past the end"), false;
    }
    TArchiveBank bank;
    bank.BankFile = in.Take(static_cast<std::size_t>(size));
    if (bank.BankFile.size() < BankFileSize || !HasBankSignature(bank.BankFile.data())) {
      return error = Damaged(which + " is not a bank file"), false;
    }
    std::int32_t clipCount;
    if (!in.Int32(clipCount)) return error = Damaged(which + " runs past the end"), false;
    if (clipCount < 0 || clipCount > MaxArchiveClipFiles) {
      return error = Damaged(which + " has " + std::to_string(clipCount) + " clipboard files"), false;
    }
    for (std::int32_t c = 0; c < clipCount; ++c) {
      if (!in.Int32(size) || size < 0 || static_cast<std::size_t>(size) > in.Remaining()) {
        return error = Damaged(which + " runs past the end"), false;
      }
      auto clip = in.Take(static_cast<std::size_t>(size));
      if (clip.size() < ClipFileHeaderSize || !HasClipSignature(clip.data())) {
        return error = Damaged("a clipboard file of " + which + " is not a clipboard file"), false;
      }
      bank.ClipFiles.push_back(clip);
    }
    banks.push_back(std::move(bank));
  }
  if (in.Remaining() != 0) return error = Damaged("data follows the last bank"), false;
  return true;
}

bool ReadArchive(std::span<const std::uint8_t> archive, TPackage& package, std::string& error,
                 std::size_t maxPackage) {
  package = TPackage();
  if (archive.size() < ArchiveSignatureSize ||
      std::memcmp(archive.data(), ArchiveSignature, ArchiveSignatureSize) != 0) {
    error = "The file is not a Kestrix bank archive";
    return false;
  }
  if (!DecompressBuffer(archive.subspan(ArchiveSignatureSize), package.Bytes, maxPackage)) {
    package = TPackage();
    error = "The archive is too large to import";
    return false;
  }
  if (!WalkPackage(package.Bytes, package.Banks, error)) {
    package = TPackage();
    return false;
  }
  return true;
}

bool ReadArchiveFile(const std::string& path, TPackage& package, std::string& error,
                     std::size_t maxPackage) {
  TReadFile file(path);
  if (!file.IsOpen()) {
    error = "Cannot open " + path;
    return false;
  }
  // The longest stream a package within the limit can give: nine bytes per eight literals.
  const std::uint64_t longest = ArchiveSignatureSize + (std::uint64_t{maxPackage} / 8 + 1) * 9;
  if (file.Size() > longest) {
    error = "The archive is too large to import";
    return false;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
  if (!file.ReadExact(bytes.data(), bytes.size())) {
    error = "Cannot read " + path;
    return false;
  }
  return ReadArchive(bytes, package, error, maxPackage);
}

// --- Import ----------------------------------------------------------------------------------

namespace {

constexpr char ImportedBankName[] = "Imported bank";
// The longest name whose files ("name.clb", and the ".XXXXXX" temporary each is written
// through) still fit a file name.
constexpr std::size_t LongestBankName = NAME_MAX - 4 - 7;

std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

class TNamePicker {
 public:
  TNamePicker(const std::string& directory, const std::vector<std::string>& bankNames) {
    for (const auto& name : bankNames) taken_.insert(Folded(name));
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(directory, ec)) {
      files_.insert(Folded(item.path().filename().string()));
    }
  }

  // A free name for a bank stored under `wanted`; the name is taken from then on.
  std::string Pick(const std::string& wanted) {
    std::string base = IsPlainFileName(wanted) ? wanted : ImportedBankName;
    for (int n = 1;; ++n) {
      const std::string suffix = n == 1 ? "" : " (" + std::to_string(n) + ")";
      std::string name = std::string(CutOnCharBoundary(base, LongestBankName - suffix.size())) + suffix;
      if (IsPlainFileName(name) && !Taken(name)) {
        taken_.insert(Folded(name));
        return name;
      }
    }
  }

 private:
  bool Taken(const std::string& name) const {
    const std::string folded = Folded(name);
    if (taken_.count(folded) || files_.count(folded + ".clb")) return true;
    for (int i = 0; i < MaxClips; ++i) {
      if (files_.count(folded + ClipFileSuffix(i))) return true;
    }
    return false;
  }

  std::set<std::string> taken_;
  std::set<std::string> files_;
};

}  // namespace

bool ImportArchive(const std::string& archivePath, const std::string& bankDirectory,
                   const std::vector<std::string>& bankNames, std::vector<TBankListEntry>& entries,
                   std::string& error) {
  entries.clear();
  TPackage package;
  if (!ReadArchiveFile(archivePath, package, error)) return false;

  std::string directory = bankDirectory;
  if (directory.empty()) directory = "./";
  if (directory.back() != '/') directory += '/';
  std::error_code ec;
  const bool created = std::filesystem::create_directories(directory, ec);
  if (ec || !std::filesystem::is_directory(directory, ec)) {
    error = "Cannot create the directory " + directory;
    return false;
  }

  TNamePicker names(directory, bankNames);
  std::vector<std::string> written;
  auto undo = [&] {
    for (auto it = written.rbegin(); it != written.rend(); ++it) RemoveFile(*it);
    if (created) std::filesystem::remove(directory, ec);  // only when empty
    entries.clear();
  };
  auto write = [&](const std::string& path, std::span<const std::uint8_t> bytes) {
    if (!WriteFileAtomically(path, bytes.data(), bytes.size())) {
      error = "Cannot write " + path;
      return false;
    }
    written.push_back(path);
    return true;
  };

  for (const auto& bank : package.Banks) {
    const std::string stored = bank.Name();
    const std::string name = names.Pick(stored);
    std::vector<std::uint8_t> bankFile(bank.BankFile.begin(), bank.BankFile.end());
    if (name != stored) {
      TBankHeader header;
      std::memcpy(&header, bankFile.data() + BankSignatureSize, sizeof header);
      SetFieldText(header.Name, name);
      std::memcpy(bankFile.data() + BankSignatureSize, &header, sizeof header);
    }
    for (std::size_t i = 0; i < bank.ClipFiles.size(); ++i) {
      if (!write(directory + name + ClipFileSuffix(static_cast<int>(i)), bank.ClipFiles[i])) {
        undo();
        return false;
      }
    }
    // The bank file last: until it is there, the bank does not exist for the manager.
    if (!write(directory + name + ".clb", bankFile)) {
      undo();
      return false;
    }
    TBankListEntry entry{};
    SetFieldText(entry.FileName, name);
    entry.Kind = bkLocal;
    entries.push_back(entry);
  }
  return true;
}

bool ImportArchive(const std::string& archivePath, const TBanks& banks,
                   std::vector<TBankListEntry>& entries, std::string& error) {
  std::vector<std::string> names;
  for (int i = 0; i < banks.BankCount(); ++i) {
    names.push_back(banks.BankAt(i)->Name());
    names.push_back(banks.BankAt(i)->FileName());
  }
  return ImportArchive(archivePath, banks.LocalBankDir(), names, entries, error);
}

}  // namespace kestrix
