#include "cli/BankPath.h"

#include "base/FieldText.h"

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

}  // namespace kestrix::cli
