// kbank compress, decompress, export, import, list: the codec and bank archives.
#include <iostream>
#include <sstream>

#include "archive/Archive.h"
#include "archive/Lzss.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "store/BankFormat.h"
#include "store/FieldText.h"
#include "store/FileIo.h"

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
  return file.IsOpen() && file.Size() >= BankFileSize && file.ReadExact(signature, sizeof signature) &&
         HasBankSignature(signature);
}

}  // namespace

int RunCompress(const Args& args) {
  if (args.size() != 2) return Fail("compress takes a source and a destination file");
  if (!FileExists(args[0])) return Fail("cannot read " + args[0]);
  TStopFlag never{0};
  if (!CompressFile(args[0], args[1], never)) return Fail("cannot compress " + args[0] + " into " + args[1]);
  return 0;
}

int RunDecompress(const Args& args) {
  if (args.size() != 2) return Fail("decompress takes a source and a destination file");
  if (!FileExists(args[0])) return Fail("cannot read " + args[0]);
  if (!DecompressFile(args[0], args[1])) return Fail("cannot decompress " + args[0] + " into " + args[1]);
  return 0;
}

int RunExport(const Args& args) {
  if (args.size() < 2) return Fail("export takes an archive and at least one bank file");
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
  std::vector<TBankListEntry> entries;
  std::string error;
  if (!ImportArchive(args[0], args[1], {}, entries, error)) return Fail(error);
  for (const auto& entry : entries) std::cout << DecodeStoredText(FieldText(entry.FileName)) << '\n';
  return 0;
}

int RunList(const Args& args) {
  bool json = false;
  std::string path;
  for (const auto& arg : args) {
    if (arg == "--json") json = true;
    else if (path.empty()) path = arg;
    else return Fail("list takes one archive");
  }
  if (path.empty()) return Fail("list needs an archive");
  TPackage package;
  std::string error;
  if (!ReadArchiveFile(path, package, error)) return Fail(error);

  std::ostringstream out;
  if (json) out << "{\"banks\": [";
  for (std::size_t b = 0; b < package.Banks.size(); ++b) {
    const auto& bank = package.Banks[b];
    const std::string name = DecodeStoredText(bank.Name());
    if (json) {
      out << (b ? ", " : "") << "{\"name\": " << JsonString(name)
          << ", \"bank_file_size\": " << bank.BankFile.size() << ", \"clip_file_sizes\": [";
      for (std::size_t c = 0; c < bank.ClipFiles.size(); ++c) {
        out << (c ? ", " : "") << bank.ClipFiles[c].size();
      }
      out << "]}";
    } else {
      out << name << "  bank file " << bank.BankFile.size() << " bytes, "
          << bank.ClipFiles.size() << " clipboard files";
      for (std::size_t c = 0; c < bank.ClipFiles.size(); ++c) {
        out << (c ? ", " : ": ") << bank.ClipFiles[c].size();
      }
      out << '\n';
    }
  }
  if (json) out << "]}\n";
  std::cout << out.str();
  return 0;
}

}  // namespace kestrix::cli
