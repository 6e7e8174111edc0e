#include "archive/Leftovers.h"

#include <set>
#include <string>

#include "archive/Archive.h"
#include "base/FileIo.h"
#include "store/Banks.h"
#include "store/NetworkLock.h"
#include "store/TempFile.h"

namespace kestrix {

void RemoveLeftovers(const TBanks& banks, const TFolderListing* localListing) {
  const std::string local = banks.LocalBankDir();
  std::set<std::string> folders{local};
  for (int i = 0; i < banks.BankCount(); ++i) folders.insert(banks.BankDirectory(banks.EntryAt(i)));
  for (const std::string& folder : folders)
    RemoveDeadTempFiles(folder, TempFilePrefix, folder == local ? localListing : nullptr);
  // A shared bank's lock that a manager or kbank killed while saving left holds up the other
  // machines until it looks stale.
  for (int i = 0; i < banks.BankCount(); ++i) {
    if (TBanks::IsShared(banks.EntryAt(i)))
      RemoveDeadHoldersLock(BankLockFilePath(banks.BankFilePath(banks.EntryAt(i))));
  }
  RemoveDeadImportFiles(local, localListing);
  RemoveOrphanTempFiles();
  // A clipboard handed to kbank as a manager closed, which kbank was killed before it took.
  RemoveOrphanTempFiles(OfferFilePrefix);
}

}  // namespace kestrix
