#include "archive/Leftovers.h"

#include <set>
#include <string>

#include "archive/Archive.h"
#include "base/FileIo.h"
#include "store/Banks.h"
#include "store/NetworkLock.h"
#include "store/TempFile.h"

namespace kestrix {

void RemoveLeftovers(const TBanks& banks) {
  std::set<std::string> folders{banks.LocalBankDir()};
  for (int i = 0; i < banks.BankCount(); ++i) folders.insert(banks.BankDirectory(banks.EntryAt(i)));
  for (const std::string& folder : folders) RemoveDeadTempFiles(folder, TempFilePrefix);
  // A shared bank's lock that a manager or kbank killed while saving left holds up the other
  // machines until it looks stale.
  for (int i = 0; i < banks.BankCount(); ++i) {
    if (TBanks::IsShared(banks.EntryAt(i)))
      RemoveDeadHoldersLock(BankLockFilePath(banks.BankFilePath(banks.EntryAt(i))));
  }
  RemoveDeadImportFiles(banks.LocalBankDir());
  RemoveOrphanTempFiles();
  // A clipboard handed to kbank as a manager closed, which kbank was killed before it took.
  RemoveOrphanTempFiles(OfferFilePrefix);
}

}  // namespace kestrix
