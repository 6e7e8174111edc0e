#include "archive/Archive.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <signal.h>

#include "store/Banks.h"
#include "store/Intent.h"
#include "base/FieldText.h"
#include "base/FileIo.h"
#include "base/UniqueFd.h"
#include "store/Shared.h"
#include "store/TempFile.h"

namespace kestrix {

namespace {

constexpr std::size_t CopyPiece = 64 * 1024;

// The placeholder of an empty clipboard: a header with the signature and no formats.
constexpr TClipFileHeader EmptyClipFile = [] {
  TClipFileHeader header{};
  for (std::size_t i = 0; i < sizeof ClipSignature; ++i) header.Signature[i] = ClipSignature[i];
  return header;
}();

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
    for (int i = 0; i < 4; ++i)
      bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    Put(bytes, 4);
  }
  void PatchInt32(std::uint64_t offset, std::int32_t value) {
    Flush();
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
      bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    ok_ = ok_ && WriteAllAt(fd_, bytes, 4, offset);
  }
  // Size, then the whole file. False when the file cannot be stored whole: too large for the
  // size field, or it shrank while being read.
  bool PutFile(TReadFile& file) {
    if (file.Size() > INT32_MAX) return false;
    PutInt32(static_cast<std::int32_t>(file.Size()));
    std::vector<std::uint8_t> piece(std::min<std::uint64_t>(file.Size(), CopyPiece));
    while (file.Remaining() > 0) {
      std::size_t count =
          static_cast<std::size_t>(std::min<std::uint64_t>(file.Remaining(), CopyPiece));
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

// Steps 2 to 5 of the export: the package in `temp`, and where each bank's bytes begin in it.
// False on a failure or a cancel.
bool WritePackage(const std::vector<TExportBank>& banks, TTempFile& temp,
                  const TTerminateRequest& terminated, TArchiveProgress* progress,
                  std::vector<std::pair<std::uint64_t, std::string>>& marks) {
  TPackageWriter out(temp.Fd());
  std::int32_t bankCount = 0;
  out.PutInt32(0);
  for (const auto& bank : banks) {
    const std::string stem = bank.Directory + bank.FileName;
    TReadFile bankFile(stem + ".clb");
    if (!bankFile.IsOpen()) continue;  // a bank deleted since it was listed is left out
    if (progress) progress->SetBank(bank.FileName);
    marks.emplace_back(out.Position(), bank.FileName);
    ++bankCount;
    if (!out.PutFile(bankFile)) return false;
    bankFile.Close();
    const std::uint64_t countAt = out.Position();
    std::int32_t clipCount = 0;
    out.PutInt32(0);
    int last = MaxClips - 1;
    while (last >= 0 && !FileExists(stem + ClipFileSuffix(last))) --last;
    for (int i = 0; i < MaxClips; ++i) {
      if (terminated()) return false;
      if (i > last) continue;
      TReadFile clipFile(stem + ClipFileSuffix(i));
      if (clipFile.IsOpen()) {
        if (!out.PutFile(clipFile)) return false;
      } else {
        // Holds the number of the clipboards after it.
        out.PutInt32(static_cast<std::int32_t>(sizeof EmptyClipFile));
        out.Put(reinterpret_cast<const std::uint8_t*>(&EmptyClipFile), sizeof EmptyClipFile);
      }
      ++clipCount;
    }
    out.PatchInt32(countAt, clipCount);
  }
  out.PatchInt32(0, bankCount);
  return out.Flush() && temp.Close();
}

}  // namespace

bool IsEmptyClipFile(std::span<const std::uint8_t> file) {
  TClipFileHeader header;
  if (file.size() != sizeof header) return false;
  std::memcpy(&header, file.data(), sizeof header);
  return HasClipSignature(header.Signature) && header.FormatCount == 0;
}

std::string ArchiveTargetName(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  return base.find('.') == std::string::npos ? fileName + ArchiveExtension : fileName;
}

std::string TArchiveProgress::Bank() const {
  std::lock_guard lock(mutex_);
  if (marks_.empty()) return bank_;
  const std::uint64_t done = Done.load(std::memory_order_relaxed);
  auto after = std::upper_bound(marks_.begin(), marks_.end(), done,
                                [](std::uint64_t at, const auto& mark) { return at < mark.first; });
  return after == marks_.begin() ? marks_.front().second : std::prev(after)->second;
}

bool WriteArchive(const std::vector<TExportBank>& banks, const std::string& fileName,
                  TStopFlag& stopFlag, const TTerminateRequest& terminated,
                  TArchiveProgress* progress) {
  const std::string target = ArchiveTargetName(fileName);
  TTempFile package;
  if (!package.IsOpen()) return false;
  std::vector<std::pair<std::uint64_t, std::string>> marks;
  if (!WritePackage(banks, package, terminated, progress, marks)) return false;
  if (terminated()) return false;

  TTempFile packed;
  if (!packed.IsOpen() || !packed.Close()) return false;
  bool stopped = false;
  if (progress) {
    progress->Done = 0;
    struct stat st {};
    progress->Total =
        ::stat(package.Path().c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    progress->SetBankMarks(std::move(marks));
  }
  if (!CompressFile(package.Path(), packed.Path(), stopFlag, &stopped,
                    progress ? &progress->Done : nullptr)) {
    return false;
  }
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
    std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(stream.Remaining(), CopyPiece));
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

namespace {

std::string Damaged(const std::string& what) { return "The archive is damaged: " + what; }

// Reads the package from its pieces, counting the bytes against the cap.
class TPackageReader {
 public:
  TPackageReader(const TPieceSource& next, const TStopFlag* stop, std::uint64_t max)
      : next_(next), stop_(stop), max_(max) {}

  TReadResult Status() const { return status_; }
  // False at the end of the package, or when it may not go on (see Status()).
  bool Fill() {
    if (at_ < piece_.size()) return true;
    if (status_ != TReadResult::Ok) return false;
    if (stop_ && stop_->load(std::memory_order_relaxed)) {
      status_ = TReadResult::Stopped;
      return false;
    }
    piece_ = next_();
    at_ = 0;
    total_ += piece_.size();
    if (total_ > max_) {
      status_ = TReadResult::TooLarge;
      return false;
    }
    return !piece_.empty();
  }
  bool Read(std::uint8_t* out, std::size_t count) {
    while (count > 0) {
      if (!Fill()) return false;
      const std::size_t take = std::min(count, piece_.size() - at_);
      std::memcpy(out, piece_.data() + at_, take);
      at_ += take;
      out += take;
      count -= take;
    }
    return true;
  }
  bool Int32(std::int32_t& value) {
    std::uint8_t bytes[4];
    if (!Read(bytes, 4)) return false;
    value = static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                      static_cast<std::uint32_t>(bytes[3]) << 24);
    return true;
  }
  // Hands `count` bytes to `take` piece by piece; false at a short package or when `take` is.
  template <typename F>
  bool Pass(std::uint64_t count, F&& take) {
    while (count > 0) {
      if (!Fill()) return false;
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(count, piece_.size() - at_));
      if (!take(piece_.subspan(at_, n))) return false;
      at_ += n;
      count -= n;
    }
    return true;
  }
  bool AtEnd() { return !Fill() && status_ == TReadResult::Ok; }
  std::uint64_t Total() const { return total_; }

 private:
  const TPieceSource& next_;
  const TStopFlag* stop_;
  std::uint64_t max_;
  std::span<const std::uint8_t> piece_;
  std::size_t at_ = 0;
  std::uint64_t total_ = 0;
  TReadResult status_ = TReadResult::Ok;
};

class TListingVisitor : public IPackageVisitor {
 public:
  explicit TListingVisitor(TArchiveListing& listing) : listing_(listing) {}
  bool BeginFile(int, int clip, std::uint64_t size, bool damaged,
                 std::span<const std::uint8_t> head) override {
    if (clip < 0) {
      TListedBank bank;
      bank.Name = BankNameOf(head);
      bank.BankFileSize = size;
      listing_.Banks.push_back(std::move(bank));
    } else {
      TListedBank& bank = listing_.Banks.back();
      if (damaged) bank.DamagedClips.push_back(static_cast<int>(bank.ClipFileSizes.size()));
      if (size == ClipFileHeaderSize && IsEmptyClipFile(head))
        bank.EmptyClips.push_back(static_cast<int>(bank.ClipFileSizes.size()));
      bank.ClipFileSizes.push_back(size);
    }
    return true;
  }
  bool FileBytes(std::span<const std::uint8_t>) override { return true; }
  bool EndFile() override { return true; }

  static std::string BankNameOf(std::span<const std::uint8_t> head) {
    TBankHeader header;
    std::memcpy(&header, head.data() + BankSignatureSize, sizeof header);
    return FieldText(header.Name);
  }

 private:
  TArchiveListing& listing_;
};

// The compressed stream of an archive file, after its signature.
class TArchiveStream {
 public:
  // Opens the file and checks the signature: Ok, Refused or Unreadable, with `error`.
  TReadResult Open(const std::string& path, std::string& error, TArchiveProgress* progress) {
    if (!file_.Open(path)) {
      error = "Cannot open " + path;
      return TReadResult::Unreadable;
    }
    std::uint8_t signature[ArchiveSignatureSize];
    if (file_.Size() >= ArchiveSignatureSize && !file_.ReadExact(signature, sizeof signature)) {
      error = CannotReadText(path, file_.Error());
      return TReadResult::Unreadable;
    }
    if (file_.Size() < ArchiveSignatureSize ||
        std::memcmp(signature, ArchiveSignature, ArchiveSignatureSize) != 0) {
      error = "The file is not a Kestrix bank archive";
      return TReadResult::Refused;
    }
    if (progress) {
      progress->Done = 0;
      progress->Total = file_.Size() - ArchiveSignatureSize;
    }
    decoder_.emplace(source_, progress ? &progress->Done : nullptr);
    return TReadResult::Ok;
  }
  TPieceSource Pieces() {
    return [this] { return decoder_->Next(); };
  }
  bool ReadFailed() const { return decoder_ && decoder_->ReadFailed(); }

 private:
  class TSource : public TByteSource {
   public:
    explicit TSource(TReadFile& file) : file_(file) {}
    std::ptrdiff_t Get(std::uint8_t* buffer, std::size_t capacity) override {
      const std::size_t count =
          static_cast<std::size_t>(std::min<std::uint64_t>(capacity, file_.Remaining()));
      return file_.ReadExact(buffer, count) ? static_cast<std::ptrdiff_t>(count) : -1;
    }

   private:
    TReadFile& file_;
  };
  TReadFile file_;
  TSource source_{file_};
  std::optional<TLzssDecoder> decoder_;
};

}  // namespace

TReadResult WalkPackage(const TPieceSource& package, IPackageVisitor& visitor, std::string& error,
                        const TStopFlag* stopFlag, std::uint64_t maxPackage) {
  TPackageReader in(package, stopFlag, maxPackage);
  // A short read is damage unless the reader stopped for a reason of its own.
  auto fail = [&](const std::string& what) {
    if (in.Status() == TReadResult::TooLarge)
      error = "The archive is too large to import";
    else if (in.Status() == TReadResult::Ok)
      error = Damaged(what);
    return in.Status() == TReadResult::Ok ? TReadResult::Refused : in.Status();
  };
  auto visitorGaveUp = [&] {
    if (in.Status() != TReadResult::Ok) return fail("");
    if (error.empty()) error = "The archive could not be taken in";
    return TReadResult::Unreadable;
  };
  auto passRest = [&](std::uint64_t count) {
    bool visitorOk = true;
    bool whole = in.Pass(count, [&](std::span<const std::uint8_t> piece) {
      return visitorOk = visitor.FileBytes(piece);
    });
    return whole ? 1 : visitorOk ? 0 : -1;  // 1 all there, 0 short, -1 the visitor refused
  };
  std::uint8_t head[BankFileSize];
  static_assert(BankFileSize >= ClipFileHeaderSize);

  std::int32_t bankCount;
  if (!in.Int32(bankCount)) return fail("it holds no bank count");
  if (bankCount < 0) return fail("it announces " + std::to_string(bankCount) + " banks");
  for (std::int32_t b = 0; b < bankCount; ++b) {
    const std::string which = "bank " + std::to_string(b + 1);
    std::int32_t size;
    if (!in.Int32(size)) return fail(which + " runs past the end");
    if (size < 0) return fail(which + " has a negative size");
    if (static_cast<std::size_t>(size) < BankFileSize) return fail(which + " is not a bank file");
    if (!in.Read(head, BankFileSize)) return fail(which + " runs past the end");
    if (!HasBankSignature(head)) return fail(which + " is not a bank file");
    if (!visitor.BeginFile(b, -1, static_cast<std::uint64_t>(size), false, {head, BankFileSize}))
      return visitorGaveUp();
    const int rest = passRest(static_cast<std::uint64_t>(size) - BankFileSize);
    if (rest < 0) return visitorGaveUp();
    if (rest == 0) return fail(which + " runs past the end");
    if (!visitor.EndFile()) return visitorGaveUp();

    std::int32_t clipCount;
    if (!in.Int32(clipCount)) return fail(which + " runs past the end");
    if (clipCount < 0 || clipCount > MaxArchiveClipFiles) {
      return fail(which + " has " + std::to_string(clipCount) + " clipboard files");
    }
    for (std::int32_t c = 0; c < clipCount; ++c) {
      if (!in.Int32(size)) return fail(which + " runs past the end");
      if (size < 0) return fail("a clipboard file of " + which + " has a negative size");
      const std::size_t headSize =
          std::min<std::size_t>(static_cast<std::size_t>(size), ClipFileHeaderSize);
      if (!in.Read(head, headSize)) return fail(which + " runs past the end");
      const bool damaged = headSize < ClipFileHeaderSize || !HasClipSignature(head);
      if (!visitor.BeginFile(b, c, static_cast<std::uint64_t>(size), damaged, {head, headSize}))
        return visitorGaveUp();
      const int clipRest = passRest(static_cast<std::uint64_t>(size) - headSize);
      if (clipRest < 0) return visitorGaveUp();
      if (clipRest == 0) return fail(which + " runs past the end");
      if (!visitor.EndFile()) return visitorGaveUp();
    }
  }
  if (!in.AtEnd()) return fail("data follows the last bank");
  return TReadResult::Ok;
}

TReadResult ListPackage(std::span<const std::uint8_t> package, TArchiveListing& listing,
                        std::string& error) {
  listing = TArchiveListing();
  bool given = false;
  TPieceSource whole = [&]() -> std::span<const std::uint8_t> {
    if (given) return {};
    given = true;
    return package;
  };
  TListingVisitor visitor(listing);
  TReadResult result = WalkPackage(whole, visitor, error);
  if (result == TReadResult::Ok)
    listing.PackageSize = package.size();
  else
    listing = TArchiveListing();
  return result;
}

TReadResult ListArchive(std::span<const std::uint8_t> archive, TArchiveListing& listing,
                        std::string& error, std::uint64_t maxPackage) {
  listing = TArchiveListing();
  if (archive.size() < ArchiveSignatureSize ||
      std::memcmp(archive.data(), ArchiveSignature, ArchiveSignatureSize) != 0) {
    error = "The file is not a Kestrix bank archive";
    return TReadResult::Refused;
  }
  TSpanSource stream(archive.subspan(ArchiveSignatureSize));
  TLzssDecoder decoder(stream);
  std::uint64_t total = 0;
  TPieceSource pieces = [&] {
    auto piece = decoder.Next();
    total += piece.size();
    return piece;
  };
  TListingVisitor visitor(listing);
  TReadResult result = WalkPackage(pieces, visitor, error, nullptr, maxPackage);
  if (result == TReadResult::Ok)
    listing.PackageSize = total;
  else
    listing = TArchiveListing();
  return result;
}

TReadResult ListArchiveFile(const std::string& path, TArchiveListing& listing, std::string& error,
                            const TStopFlag* stopFlag, TArchiveProgress* progress,
                            std::uint64_t maxPackage) {
  listing = TArchiveListing();
  TArchiveStream stream;
  TReadResult result = stream.Open(path, error, progress);
  if (result != TReadResult::Ok) return result;
  const TPieceSource pieces = stream.Pieces();
  std::uint64_t total = 0;
  TPieceSource counted = [&] {
    auto piece = pieces();
    total += piece.size();
    return piece;
  };
  TListingVisitor visitor(listing);
  result = WalkPackage(counted, visitor, error, stopFlag, maxPackage);
  if (stream.ReadFailed()) {
    error = "Cannot read " + path;
    result = TReadResult::Unreadable;
  }
  if (result == TReadResult::Ok)
    listing.PackageSize = total;
  else
    listing = TArchiveListing();
  return result;
}

// --- Import ----------------------------------------------------------------------------------

namespace {

constexpr char ImportedBankName[] = "Imported bank";
// The longest name whose files ("name.clb") still fit a file name, with room for " (N)".
constexpr std::size_t LongestBankName = NAME_MAX - 4 - 7;
// Files an import writes are named so until every file is there; the process id tells the
// leftovers of a killed import from those of one still running.
constexpr char ImportTempPrefix[] = ".kestrix-import-";

// `path` from the root (a folder keeps its final "/"), so that a record means the same files
// to a process started elsewhere.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(path, ec).string();
  if (ec) return path;
  return !path.empty() && path.back() == '/' && absolute.back() != '/' ? absolute + '/' : absolute;
}

std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A name that may become a file name and be shown as it is: no path, no control characters,
// UTF-8, not hidden (a leading "."; our own temporary files are named so, and a later import
// would take such a bank for the leftovers of a killed one).
bool IsSafeBankName(std::string_view name) {
  if (!IsPlainFileName(name) || !IsValidUtf8(name) || name.front() == '.') return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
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
    std::string base = IsSafeBankName(wanted) ? wanted : ImportedBankName;
    for (int n = 1;; ++n) {
      const std::string suffix = n == 1 ? "" : " (" + std::to_string(n) + ")";
      std::string name =
          std::string(CutOnCharBoundary(base, LongestBankName - suffix.size())) + suffix;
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

void RemoveDeadImportFiles(const std::string& directory, const TFolderListing* listing) {
  // A killed import whose files were all written is finished first: it needs them. Its replay
  // changes the folder, and what was read of it before no longer holds.
  const std::string absolute = AbsolutePath(directory);
  if (FinishInterruptedFileOperations(absolute, listing)) listing = nullptr;
  const std::string folder = absolute.ends_with('/') ? absolute : absolute + '/';
  ForEachFolderName(folder, listing, [&](const char* name, unsigned char) {
    if (std::strncmp(name, ImportTempPrefix, sizeof ImportTempPrefix - 1) != 0) return;
    const long pid = std::strtol(name + sizeof ImportTempPrefix - 1, nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      RemoveFile(folder + name);
  });
}

namespace {

// The second reading: each file kept goes to a temporary file in the directory.
class TImportWriter : public IPackageVisitor {
 public:
  struct TPending {
    std::string Temp, Final;
    bool IsBankFile;
  };

  TImportWriter(const std::string& directory, const TArchiveListing& listing,
                const std::vector<std::string>& names, TArchiveProgress* progress)
      : directory_(directory), listing_(listing), names_(names), progress_(progress) {}
  ~TImportWriter() override {
    CloseFile();
    for (const auto& file : Pending) RemoveFile(file.Temp);
  }

  std::vector<TPending> Pending;  // in the order they are to be put in place
  std::string Error;

  bool BeginFile(int bank, int clip, std::uint64_t, bool damaged,
                 std::span<const std::uint8_t> head) override {
    if (bank >= static_cast<int>(names_.size()))
      return Fail("The archive changed while it was imported");
    const TListedBank& listed = listing_.Banks[static_cast<std::size_t>(bank)];
    const std::string& name = names_[static_cast<std::size_t>(bank)];
    skipping_ = damaged || (clip >= 0 && IsPlaceholder(listed, clip));
    if (skipping_) {
      // With placeholders every file holds its clipboard's number.
      if (clip >= 0 && !listed.EmptyClips.empty()) ++clipNumber_;
      return true;
    }
    std::vector<std::uint8_t> first(head.begin(), head.end());
    std::string target;
    if (clip < 0) {
      if (progress_) progress_->SetBank(name);
      if (name != listed.Name) {
        TBankHeader header;
        std::memcpy(&header, first.data() + BankSignatureSize, sizeof header);
        SetFieldText(header.Name, name);
        std::memcpy(first.data() + BankSignatureSize, &header, sizeof header);
      }
      target = directory_ + name + ".clb";
      clipNumber_ = 0;
    } else {
      target = directory_ + name + ClipFileSuffix(clipNumber_++);
    }
    std::string pattern = directory_ + ImportTempPrefix + std::to_string(::getpid()) + "-XXXXXX";
    fd_.Reset(::mkstemp(pattern.data()));
    if (!fd_.IsOpen()) return Fail("Cannot write " + target);
    ::fchmod(fd_.Get(), 0644);
    Pending.push_back({pattern, target, clip < 0});
    return Write(first);
  }
  bool FileBytes(std::span<const std::uint8_t> bytes) override { return skipping_ || Write(bytes); }
  bool EndFile() override {
    if (skipping_) return true;
    const std::string target = Pending.back().Final;
    if (!Flush() || ::fsync(fd_.Get()) != 0) return Fail("Cannot write " + target);
    if (!CloseFile()) return Fail("Cannot write " + target);
    return true;
  }

 private:
  static bool IsPlaceholder(const TListedBank& listed, int clip) {
    return std::find(listed.EmptyClips.begin(), listed.EmptyClips.end(), clip) !=
           listed.EmptyClips.end();
  }
  bool Fail(const std::string& error) {
    if (Error.empty()) Error = error;
    return false;
  }
  bool Write(std::span<const std::uint8_t> bytes) {
    if (buffer_.size() + bytes.size() > CopyPiece && !Flush())
      return Fail("Cannot write " + Pending.back().Final);
    if (bytes.size() >= CopyPiece) {
      if (!WriteAllAt(fd_.Get(), bytes.data(), bytes.size(), written_))
        return Fail("Cannot write " + Pending.back().Final);
      written_ += bytes.size();
    } else {
      buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
    return true;
  }
  bool Flush() {
    if (buffer_.empty()) return true;
    const bool ok = WriteAllAt(fd_.Get(), buffer_.data(), buffer_.size(), written_);
    written_ += buffer_.size();
    buffer_.clear();
    return ok;
  }
  bool CloseFile() {
    buffer_.clear();
    written_ = 0;
    return fd_.Close();
  }

  const std::string& directory_;
  const TArchiveListing& listing_;
  const std::vector<std::string>& names_;
  TArchiveProgress* progress_;
  TUniqueFd fd_;  // the file being written; closed on every path
  bool skipping_ = false;
  int clipNumber_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t written_ = 0;
};

}  // namespace

std::vector<std::string> TakenBankNames(const TBanks& banks) {
  std::vector<std::string> names;
  const auto bank = std::make_unique<TBankItem>();
  for (int i = 0; i < banks.BankCount(); ++i) {
    banks.PeekBank(i, *bank);
    names.push_back(bank->Name());
    names.push_back(bank->FileName());
  }
  return names;
}

bool ImportArchive(const std::string& archivePath, const std::string& bankDirectory,
                   const std::vector<std::string>& bankNames, TArchiveImport& result,
                   std::string& error, const TStopFlag* stopFlag, TArchiveProgress* progress,
                   TIntentRecord* record) {
  result = TArchiveImport();
  TArchiveListing listing;
  result.Read = ListArchiveFile(archivePath, listing, error, stopFlag, progress);
  if (result.Read != TReadResult::Ok) return false;

  std::string directory = bankDirectory;
  if (directory.empty()) directory = "./";
  if (directory.back() != '/') directory += '/';
  std::error_code ec;
  const bool created = std::filesystem::create_directories(directory, ec);
  if (ec || !std::filesystem::is_directory(directory, ec)) {
    error = "Cannot create the directory " + directory;
    return false;
  }
  auto removeCreated = [&] {
    if (created) std::filesystem::remove(directory, ec);  // only when empty
  };
  if (progress) progress->Writing = true;
  // The last moment at which stopping leaves nothing to undo.
  if (stopFlag && stopFlag->load()) {
    result.Read = TReadResult::Stopped;
    removeCreated();
    return false;
  }
  RemoveDeadImportFiles(directory);
  std::uint64_t needed = 0;
  for (const auto& bank : listing.Banks) {
    needed += bank.BankFileSize;
    for (auto size : bank.ClipFileSizes) needed += size;
  }
  struct statvfs space {};
  if (::statvfs(directory.c_str(), &space) == 0 &&
      static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize < needed) {
    error = "There is not enough free space in " + directory + " for the banks of the archive";
    removeCreated();
    return false;
  }

  TNamePicker picker(directory, bankNames);
  std::vector<std::string> names;
  for (const auto& bank : listing.Banks) names.push_back(picker.Pick(bank.Name));

  // Whatever happens, the writer removes its temporary files when it goes; on a failure the
  // files already put in place go too.
  auto writeAll = [&] {
    TImportWriter writer(directory, listing, names, progress);
    TArchiveStream stream;
    TReadResult read = stream.Open(archivePath, error, progress);
    if (read == TReadResult::Ok) read = WalkPackage(stream.Pieces(), writer, error);
    if (read == TReadResult::Ok && stream.ReadFailed()) read = TReadResult::Unreadable;
    if (read != TReadResult::Ok) {
      // The file checked a moment ago no longer reads the same, or could not be written.
      if (!writer.Error.empty())
        error = writer.Error;
      else if (error.empty())
        error = "Cannot read " + archivePath;
      return false;
    }
    // Clipboard files first: a bank appears only with its clipboards.
    std::stable_partition(writer.Pending.begin(), writer.Pending.end(),
                          [](const auto& file) { return !file.IsBankFile; });
    // Every file is written whole: from here on a crash is finished at the next start or import
    // into the folder, which puts the rest in place, and at the manager's start, which lists the
    // banks. The files' record lies beside them, where every import looks; the listing's in the
    // data folder, written first, lists only bank files that are there.
    TIntent placing;
    placing.Committed = true;
    for (const auto& file : writer.Pending) {
      placing.Places.emplace_back(AbsolutePath(file.Temp), AbsolutePath(file.Final));
      placing.Drop.push_back(AbsolutePath(file.Temp));
    }
    TIntent listed;
    listed.Committed = true;
    for (const auto& name : names) {
      TBankListEntry entry{};
      SetFieldText(entry.FileName, name);
      entry.Kind = bkLocal;
      listed.List.push_back({TIntent::ListAdd, directory + name + ".clb", entry});
    }
    TIntentRecord none{std::string()};
    TIntentRecord& journal = record ? *record : none;
    TIntentRecord beside(AbsolutePath(directory));
    if (!journal.Begin(listed) || !beside.Begin(placing)) {
      error = "Cannot write " + directory;
      journal.Remove();
      return false;
    }
    std::vector<std::string> placed;
    for (const auto& file : writer.Pending) {
      if (!RenameFile(file.Temp, file.Final)) {
        error = "Cannot write " + file.Final;
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) RemoveFile(*it);
        beside.Remove();
        journal.Remove();
        return false;
      }
      placed.push_back(file.Final);
    }
    writer.Pending.clear();
    if (const TUniqueFd dirFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        dirFd.IsOpen())
      ::fsync(dirFd.Get());
    beside.Remove();
    journal.KeepUntilListSaved();
    return true;
  };
  if (!writeAll()) {
    removeCreated();
    return false;
  }

  for (std::size_t b = 0; b < listing.Banks.size(); ++b) {
    TBankListEntry entry{};
    SetFieldText(entry.FileName, names[b]);
    entry.Kind = bkLocal;
    result.Entries.push_back(entry);
    result.Names.push_back(names[b]);
    for (int damaged : listing.Banks[b].DamagedClips)
      result.Skipped.emplace_back(names[b], damaged + 1);
  }
  return true;
}

}  // namespace kestrix
