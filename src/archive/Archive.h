#pragma once
// Bank archives (.ckb): a 27-byte signature, then one LZSS stream holding the package
//   BankCount, then per bank: BankFileSize, bank file, ClipFileCount (0 ... 10), then per
//   clipboard file: ClipFileSize, clipboard file          (all counts and sizes int32 LE)
// Export writes it from the banks' files on disk; import checks all of it before it writes
// anything, since an archive may come from anyone.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "archive/Lzss.h"
#include "store/BankFormat.h"

namespace kestrix {

class TBanks;

inline constexpr char ArchiveSignature[] = "Kestrix 2.0 exported banks";  // 26 characters + zero
inline constexpr std::size_t ArchiveSignatureSize = 27;
static_assert(sizeof(ArchiveSignature) == ArchiveSignatureSize);
inline constexpr char ArchiveExtension[] = ".ckb";
inline constexpr int MaxArchiveClipFiles = MaxClips;
// Import refuses packages that would decompress to more than this.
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

// Writes the archive of `banks`, in that order, to ArchiveTargetName(fileName). A bank whose
// bank file cannot be opened is left out; missing clipboard files are not stored. The package
// and its compressed form go through temporary files "kcb..." in $TMPDIR; the archive is
// written beside the target and renamed over it at the end. Returns true, with `stopFlag` set
// to 1, when the archive is in place; on a failure or a cancel (the terminate request, or the
// stop flag raised during compression) no temporary file is left and the target is untouched.
bool WriteArchive(const std::vector<TExportBank>& banks, const std::string& fileName,
                  TStopFlag& stopFlag, const TTerminateRequest& terminated);

// One bank of a package: views into the package's bytes.
struct TArchiveBank {
  std::span<const std::uint8_t> BankFile;
  std::vector<std::span<const std::uint8_t>> ClipFiles;

  // The bank's `Name` as stored in its bank file.
  std::string Name() const;
};

struct TPackage {
  std::vector<std::uint8_t> Bytes;
  std::vector<TArchiveBank> Banks;
};

// Walks a decompressed package. False, with a message in `error`, unless every count and size
// fits the bytes present, each bank file is a bank file and each clipboard file a clipboard file,
// and nothing follows the last bank.
bool WalkPackage(std::span<const std::uint8_t> package, std::vector<TArchiveBank>& banks,
                 std::string& error);
// Checks the signature, decompresses (refusing more than `maxPackage` bytes) and walks.
bool ReadArchive(std::span<const std::uint8_t> archive, TPackage& package, std::string& error,
                 std::size_t maxPackage = MaxPackageSize);
bool ReadArchiveFile(const std::string& path, TPackage& package, std::string& error,
                     std::size_t maxPackage = MaxPackageSize);

// Imports every bank of the archive at `archivePath` into `bankDirectory` (created when
// missing) as local banks, and returns their bank list entries in package order. A name that
// clashes, ignoring case, with a bank of `bankNames` or with a bank's files in the directory gets
// " (2)", " (3)" ...; a name that cannot be a file name becomes "Imported bank". The whole
// archive is checked first; on any failure nothing of it is left in the directory.
bool ImportArchive(const std::string& archivePath, const std::string& bankDirectory,
                   const std::vector<std::string>& bankNames, std::vector<TBankListEntry>& entries,
                   std::string& error);
// The same into the local bank directory of `banks`, clashes judged against its banks.
bool ImportArchive(const std::string& archivePath, const TBanks& banks,
                   std::vector<TBankListEntry>& entries, std::string& error);

}  // namespace kestrix
