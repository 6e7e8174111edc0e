#include "options/ManagerStore.h"

#include <cstring>

#include "options/Recovery.h"

namespace kestrix {

TManagerStore::TManagerStore(std::string appDir)
    : appDir_(std::move(appDir)), banks_(std::make_unique<TBanks>(appDir_)) {}

TManagerStore::~TManagerStore() = default;

TManagerStore::TOpened TManagerStore::Open(const TTrashFile& trash) {
  // What a killed manager left half done is finished or undone before the list is read.
  const std::vector<std::string> unfinished = FinishInterruptedOperations(appDir_, trash);
  TLoadedOptions loaded = LoadOptions(appDir_);
  loaded.Errors.insert(loaded.Errors.begin(), unfinished.begin(), unfinished.end());
  options_ = loaded.Options;
  banks_ = std::move(loaded.Banks);
  savedBankList_ = banks_->StoreEntries();
  return {loaded.BankToSelect, std::move(loaded.Errors)};
}

std::vector<std::string> TManagerStore::SaveChanges() {
  banks_->SaveModified();
  const std::vector<TBankListEntry> entries = banks_->StoreEntries();
  const bool same = entries.size() == savedBankList_.size() &&
                    (entries.empty() || std::memcmp(entries.data(), savedBankList_.data(),
                                                    entries.size() * sizeof entries[0]) == 0);
  if (!same) {
    std::vector<std::string> errors = SaveBankList(options_, *banks_);
    if (!errors.empty()) return errors;
    savedBankList_ = entries;
  }
  // The list on disk now shows what the bank operations did: their records are done with.
  CompleteIntents(appDir_);
  return {};
}

std::vector<std::string> TManagerStore::Save(IOptionsWindow& window) {
  std::vector<std::string> errors = SaveOptions(options_, *banks_, window);
  if (errors.empty()) CompleteIntents(appDir_);
  return errors;
}

}  // namespace kestrix
