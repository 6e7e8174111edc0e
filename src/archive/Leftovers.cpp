#include "archive/Leftovers.h"

#include <set>
#include <string>

#include "archive/Archive.h"
#include "base/FileIo.h"
#include "store/Banks.h"
#include "store/TempFile.h"

namespace kestrix {

void RemoveLeftovers(const TBanks& banks) {
  std::set<std::string> folders{banks.LocalBankDir()};
  for (int i = 0; i < banks.BankCount(); ++i) folders.insert(banks.BankDirectory(*banks.BankAt(i)));
  for (const std::string& folder : folders) RemoveDeadTempFiles(folder, TempFilePrefix);
  RemoveDeadImportFiles(banks.LocalBankDir());
  RemoveOrphanTempFiles();
  // A clipboard handed to kbank as a manager closed, which kbank was killed before it took.
  RemoveOrphanTempFiles(OfferFilePrefix);
}

}  // namespace kestrix
