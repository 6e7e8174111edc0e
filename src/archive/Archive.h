#pragma once
// Bank archives (.ckb): a 27-byte signature, then one LZSS stream holding the package
//   BankCount, then per bank: BankFileSize, bank file, ClipFileCount (0 ... 10), then per
//   clipboard file: ClipFileSize, clipboard file          (all counts and sizes int32 LE)
// A bank's clipboard files are its clipboards in order up to the last one with contents; an empty
// one among them is a clipboard file with no formats (a bare header), which every reader takes as
// empty. So the numbers, and the names and locks the bank file gives them, survive the trip.
// Export writes it from the banks' files on disk; import checks all of it before it writes
// anything, since an archive may come from anyone.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "archive/Lzss.h"
#include "base/FileIo.h"
#include "store/BankFormat.h"

namespace kestrix {

class TIntentRecord;

class TBanks;

inline constexpr char ArchiveSignature[] = "Kestrix 2.0 exported banks";  // 26 characters + zero
inline constexpr std::size_t ArchiveSignatureSize = 27;
static_assert(sizeof(ArchiveSignature) == ArchiveSignatureSize);
inline constexpr char ArchiveExtension[] = ".ckb";
inline constexpr int MaxArchiveClipFiles = MaxClips;
// Archives in memory are read up to this many bytes of package. Files are read as a stream with
// no such limit: what an export wrote, an import takes back, whatever its size.
inline constexpr std::size_t MaxPackageSize = std::size_t{1} << 30;

// A bank chosen for export: its bank directory (ending in "/") and its `FileName`.
struct TExportBank {
  std::string Directory;
  std::string FileName;
};

// `fileName`, with ".ckb" appended when its last component has no extension.
std::string ArchiveTargetName(const std::string& fileName);

// True once the export has been asked to end; asked at each cancel point of the export.
using TTerminateRequest = std::function<bool()>;

// How far a long archive operation is, written by the worker and read by the window.
class TArchiveProgress {
 public:
  TProgressCounter Done{0};             // bytes through the codec so far
  std::atomic<std::uint64_t> Total{0};  // bytes the codec will take in all; 0 while unknown
  std::atomic<bool> Writing{false};     // an import has begun to write: it can no longer stop

  // The bank being worked on.
  void SetBank(std::string name) {
    std::lock_guard lock(mutex_);
    bank_ = std::move(name);
    marks_.clear();
  }
  // Banks that start at these offsets of the codec's input: from now on the bank is the one
  // whose bytes `Done` has reached.
  void SetBankMarks(std::vector<std::pair<std::uint64_t, std::string>> marks) {
    std::lock_guard lock(mutex_);
    marks_ = std::move(marks);
  }
  std::string Bank() const;

 private:
  mutable std::mutex mutex_;
  std::string bank_;
  std::vector<std::pair<std::uint64_t, std::string>> marks_;
};

// Writes the archive of `banks`, in that order, to ArchiveTargetName(fileName). A bank whose
// bank file cannot be opened is left out; a missing clipboard file before the bank's last one is
// stored as a placeholder, and none is stored after it. The package
// and its compressed form go through temporary files "kcb<pid>-..." in $TMPDIR, where those of
// killed exports are removed first; the archive is
// written beside the target and renamed over it at the end. Returns true, with `stopFlag` set
// to 1, when the archive is in place; on a failure or a cancel (the terminate request, or the
// stop flag raised during compression) no temporary file is left and the target is untouched.
bool WriteArchive(const std::vector<TExportBank>& banks, const std::string& fileName,
                  TStopFlag& stopFlag, const TTerminateRequest& terminated,
                  TArchiveProgress* progress = nullptr);

// --- Reading --------------------------------------------------------------------------------
// Archives are read as a stream, so memory stays the same for any size. A clipboard file without
// its header or signature is damaged: it is listed as such and left out of an import, while the
// rest of the archive stays usable. Anything wrong with the package's structure (a size past the
// end, a bank file that is not one, data after the last bank) refuses the whole archive.

struct TListedBank {
  std::string Name;  // as stored in its bank file
  std::uint64_t BankFileSize = 0;
  std::vector<std::uint64_t> ClipFileSizes;  // every clipboard file of the bank, in package order
  std::vector<int> DamagedClips;             // indexes into ClipFileSizes
  std::vector<int> EmptyClips;               // placeholders of empty clipboards, likewise
};

struct TArchiveListing {
  std::vector<TListedBank> Banks;
  std::uint64_t PackageSize = 0;
};

enum class TReadResult { Ok, Refused, TooLarge, Unreadable, Stopped };

// Receives the files of a package in order, each as its head (the first BankFileSize bytes of a
// bank file, the first ClipFileHeaderSize bytes of a clipboard file, or less when the file is
// shorter), then the rest in pieces. Returning false ends the walk.
class IPackageVisitor {
 public:
  virtual ~IPackageVisitor() = default;
  // `clip` is -1 for the bank file, else the index of the clipboard file within its bank.
  virtual bool BeginFile(int bank, int clip, std::uint64_t size, bool damaged,
                         std::span<const std::uint8_t> head) = 0;
  virtual bool FileBytes(std::span<const std::uint8_t> bytes) = 0;
  virtual bool EndFile() = 0;
};

// Hands out the decompressed package piece by piece; an empty piece at the end.
using TPieceSource = std::function<std::span<const std::uint8_t>()>;

// Walks a package. Ok, or Refused with the reason in `error`, TooLarge beyond `maxPackage`
// bytes, Stopped when `stopFlag` was raised, Unreadable when the visitor gave up.
TReadResult WalkPackage(const TPieceSource& package, IPackageVisitor& visitor, std::string& error,
                        const TStopFlag* stopFlag = nullptr, std::uint64_t maxPackage = UINT64_MAX);
// The listing of a package in memory, or of a whole archive (signature and stream).
TReadResult ListPackage(std::span<const std::uint8_t> package, TArchiveListing& listing,
                        std::string& error);
TReadResult ListArchive(std::span<const std::uint8_t> archive, TArchiveListing& listing,
                        std::string& error, std::uint64_t maxPackage = MaxPackageSize);
// The same for an archive file, read in pieces; `progress` counts the bytes of the stream read.
TReadResult ListArchiveFile(const std::string& path, TArchiveListing& listing, std::string& error,
                            const TStopFlag* stopFlag = nullptr,
                            TArchiveProgress* progress = nullptr,
                            std::uint64_t maxPackage = UINT64_MAX);

// --- Import ---------------------------------------------------------------------------------

struct TArchiveImport {
  std::vector<TBankListEntry> Entries;  // in package order
  std::vector<std::string> Names;       // the banks' final names, as on disk
  // Damaged clipboard files left out: the bank's final name and the file's place (from 1)
  // among the bank's clipboard files in the archive.
  std::vector<std::pair<std::string, int>> Skipped;
  TReadResult Read = TReadResult::Ok;  // why the archive was not imported, when it was read
};

// Removes what killed imports left in `directory`: their temporary files, named after a process
// that is gone.
// `listing`, when given, is what `directory` held a moment ago.
void RemoveDeadImportFiles(const std::string& directory, const TFolderListing* listing = nullptr);

// A clipboard file that holds no formats: the placeholder of an empty clipboard.
bool IsEmptyClipFile(std::span<const std::uint8_t> file);

// Imports every bank of the archive at `archivePath` into `bankDirectory` (created when
// missing) as local banks. The Nth clipboard file of a bank becomes its clipboard N; placeholders
// leave theirs empty, and so do damaged files in a bank that has placeholders (in an archive
// without them the good files close up, as its writer numbered them). A name that clashes, ignoring
// case, with a bank of `bankNames` or with a bank's files in the directory gets " (2)", " (3)" ...;
// a name that cannot be a file name, or holds control characters or is not UTF-8, becomes "Imported
// bank". The whole archive is read and checked first (a raised `stopFlag` ends it there, with
// nothing written), and the folder must have room for it; then it is read again and written under
// temporary names, which take the banks' names only when every file is in place. On any failure
// nothing of it is left in the directory. `progress`, when given, follows both readings; its
// `Writing` is set when the second begins. With `record`, the files' placing and the banks' listing
// are kept there until the bank list is saved, so that a crash half way is finished at the next
// start.
bool ImportArchive(const std::string& archivePath, const std::string& bankDirectory,
                   const std::vector<std::string>& bankNames, TArchiveImport& result,
                   std::string& error, const TStopFlag* stopFlag = nullptr,
                   TArchiveProgress* progress = nullptr, TIntentRecord* record = nullptr);
// The names a bank of `banks` is known by, which imported banks must not take.
std::vector<std::string> TakenBankNames(const TBanks& banks);

}  // namespace kestrix
