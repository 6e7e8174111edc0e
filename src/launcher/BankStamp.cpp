#include "launcher/BankStamp.h"

#include <sys/stat.h>

namespace kestrix {

namespace {

void AddFile(std::string& stamp, const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    stamp += "-;";
    return;
  }
  stamp += std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ino) + ";";
}

}  // namespace

std::string FileStamp(const std::string& path) {
  std::string stamp;
  AddFile(stamp, path);
  return stamp;
}

std::string BankStamp(const TBanks& banks, const TBankItem& bank) {
  std::string stamp;
  AddFile(stamp, banks.BankFilePath(bank.Entry));
  for (int i = 0; i < MaxClips; ++i) {
    AddFile(stamp, banks.ClipFilePath(bank, i));
    AddFile(stamp, banks.ClipFilePathByFileName(bank, i));
  }
  return stamp;
}

bool ReloadBank(TBanks& banks, int index) {
  TBankItem* old = banks.BankAt(index);
  if (!old) return false;
  const TBankListEntry entry = old->Entry;
  if (!banks.LoadBank(entry, banks.BankFilePath(entry))) return false;
  banks.MoveBank(banks.BankCount() - 1, index);
  banks.RemoveBank(index + 1);
  return true;
}

}  // namespace kestrix
