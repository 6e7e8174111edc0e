#include "cli/BankPath.h"

#include <sys/stat.h>

#include <cstring>

#include "store/BankFormat.h"
#include "store/ClipFile.h"
#include "base/FieldText.h"
#include "base/FileIo.h"

namespace kestrix::cli {

TBankListEntry EntryForBankFile(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".clb") == 0)
    base.resize(base.size() - 4);
  TBankListEntry entry{};
  SetFieldText(entry.Directory, directory);
  SetFieldText(entry.FileName, base);
  return entry;
}

TBankItem* LoadBankFile(TBanks& banks, const std::string& path) {
  return banks.LoadBank(EntryForBankFile(path), path);
}

std::string ClipFileProblem(const std::string& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return {};
  TReadFile file;
  if (!file.Open(path)) return file.Error() ? std::strerror(file.Error()) : "not a regular file";
  TClipFileHeader header;
  if (!file.ReadExact(&header, sizeof header))
    return file.Error() ? std::strerror(file.Error()) : "not a clipboard file";
  if (!HasClipSignature(header.Signature)) return "not a clipboard file";
  if (file.Size() > MaxClipFileSize) return "larger than a clipboard file can be";
  TFormatBlockInfo info;
  for (std::int32_t i = 0; i < header.FormatCount; ++i)
    if (!ReadFormatBlockInfo(file, info) || !file.Skip(info.DataSize))
      return file.Error() ? std::strerror(file.Error())
                          : "a format block runs past the end of the file";
  return {};
}

}  // namespace kestrix::cli
