// kbank compress, decompress, export, import, list: the codec and bank archives.
#include <algorithm>
#include <iostream>
#include <sstream>

#include "archive/Archive.h"
#include "archive/Lzss.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "store/BankFiles.h"
#include "store/BankFormat.h"
#include "base/FieldText.h"
#include "base/FileIo.h"
#include "store/Shared.h"

namespace kestrix::cli {

namespace {

// "DIR/NAME.clb" as the bank directory "DIR/" and the `FileName` "NAME".
bool SplitBankPath(const std::string& path, TExportBank& bank) {
  constexpr std::string_view extension = ".clb";
  if (path.size() <= extension.size() ||
      path.compare(path.size() - extension.size(), extension.size(), extension) != 0) {
    return false;
  }
  const std::size_t slash = path.rfind('/');
  bank.Directory = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  bank.FileName = path.substr(start, path.size() - extension.size() - start);
  return !bank.FileName.empty();
}

bool IsBankFile(const std::string& path) {
  TReadFile file(path);
  std::uint8_t signature[BankSignatureSize];
  return file.IsOpen() && file.Size() >= BankFileSize &&
         file.ReadExact(signature, sizeof signature) && HasBankSignature(signature);
}

}  // namespace

int RunCompress(const Args& args) {
  if (args.size() != 2) return Fail("compress takes a source and a destination file");
  if (!FileExists(args[0])) return Fail("cannot read " + args[0]);
  TStopFlag never{0};
  if (!CompressFile(args[0], args[1], never))
    return Fail("cannot compress " + args[0] + " into " + args[1]);
  return 0;
}

int RunDecompress(const Args& args) {
  if (args.size() != 2) return Fail("decompress takes a source and a destination file");
  if (!FileExists(args[0])) return Fail("cannot read " + args[0]);
  if (!DecompressFile(args[0], args[1]))
    return Fail("cannot decompress " + args[0] + " into " + args[1]);
  return 0;
}

int RunExport(const Args& args) {
  if (args.size() < 2) return Fail("export takes an archive and at least one bank file");
  const std::string target = ArchiveTargetName(args[0]);
  if (IsBankOrClipFile(target))
    return Fail("the first argument is the archive; " + target + " is a bank file");
  std::vector<TExportBank> banks;
  for (std::size_t i = 1; i < args.size(); ++i) {
    TExportBank bank;
    if (!SplitBankPath(args[i], bank)) return Fail(args[i] + " is not a bank file (.clb)");
    if (!IsBankFile(args[i])) return Fail(args[i] + " is not a bank file or cannot be read");
    banks.push_back(bank);
  }
  TStopFlag stopFlag{0};
  if (!WriteArchive(banks, args[0], stopFlag, [] { return false; })) {
    return Fail("cannot write the archive " + ArchiveTargetName(args[0]));
  }
  return 0;
}

int RunImport(const Args& args) {
  if (args.size() != 2) return Fail("import takes an archive and a directory");
  TArchiveImport result;
  std::string error;
  if (!ImportArchive(args[0], args[1], {}, result, error)) return Fail(error);
  // The names as they are on disk: an import keeps only names that are safe to print.
  for (const auto& name : result.Names) std::cout << name << '\n';
  for (const auto& [bank, file] : result.Skipped) {
    std::cerr << "kbank: " << bank << ": clipboard file " << file
              << " of the bank in the archive is damaged and was left out\n";
  }
  return 0;
}

int RunList(const Args& args) {
  bool json = false;
  std::string path;
  for (const auto& arg : args) {
    if (arg == "--json")
      json = true;
    else if (path.empty())
      path = arg;
    else
      return Fail("list takes one archive");
  }
  if (path.empty()) return Fail("list needs an archive");
  TArchiveListing listing;
  std::string error;
  if (ListArchiveFile(path, listing, error) != TReadResult::Ok) return Fail(error);

  std::ostringstream out;
  if (json) out << "{\"banks\": [";
  for (std::size_t b = 0; b < listing.Banks.size(); ++b) {
    const auto& bank = listing.Banks[b];
    const std::string name = DecodeStoredText(bank.Name);
    if (json) {
      out << (b ? ", " : "") << "{\"name\": " << JsonString(name)
          << ", \"bank_file_size\": " << bank.BankFileSize << ", \"clip_file_sizes\": [";
      for (std::size_t c = 0; c < bank.ClipFileSizes.size(); ++c) {
        out << (c ? ", " : "") << bank.ClipFileSizes[c];
      }
      out << "]}";
    } else {
      out << name << "  bank file " << bank.BankFileSize << " bytes, " << bank.ClipFileSizes.size()
          << " clipboard files";
      for (std::size_t c = 0; c < bank.ClipFileSizes.size(); ++c) {
        out << (c ? ", " : ": ") << bank.ClipFileSizes[c];
        if (std::find(bank.DamagedClips.begin(), bank.DamagedClips.end(), static_cast<int>(c)) !=
            bank.DamagedClips.end()) {
          out << " (damaged)";
        }
        if (std::find(bank.EmptyClips.begin(), bank.EmptyClips.end(), static_cast<int>(c)) !=
            bank.EmptyClips.end()) {
          out << " (empty)";
        }
      }
      out << '\n';
    }
  }
  if (json) out << "]}\n";
  std::cout << out.str();
  return 0;
}

}  // namespace kestrix::cli
