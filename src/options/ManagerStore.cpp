#include "options/ManagerStore.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <future>
#include <system_error>
#include <unordered_set>

#include "base/FieldText.h"
#include "options/OptionsMerge.h"
#include "options/Recovery.h"
#include "store/BankFiles.h"

namespace kestrix {

namespace {

// Loads every bank file of LOCAL/ that no bank of `banks` has, in the order of their names, and
// returns their names.
std::vector<std::string> AdoptUnlistedBanks(TBanks& banks, const TFolderListing& listing) {
  const std::string directory = banks.LocalBankDir();
  std::vector<std::string> names;
  for (const TFolderEntry& entry : listing) {
    const std::string_view file = entry.Name;
    if (file.size() <= 4 || file.substr(file.size() - 4) != ".clb") continue;
    struct stat st {};
    if (entry.Type != DT_REG &&
        (::stat((directory + entry.Name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
      continue;
    names.emplace_back(file.substr(0, file.size() - 4));
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> adopted;
  TListedBankFiles listed(banks);
  for (const std::string& name : names) {
    const std::string path = directory + name + ".clb";
    TBankListEntry entry{};
    if (!IsValidBankName(name) || listed.Contains(path) ||
        !MakeBankEntry("", name, bkLocal, entry).Ok())
      continue;
    if (banks.LoadBank(entry, path)) adopted.push_back(name);
  }
  return adopted;
}

std::string AdoptedText(const std::vector<std::string>& names) {
  std::string text = names.size() == 1 ? "A bank found in LOCAL/ that no list named was added: "
                                       : "Banks found in LOCAL/ that no list named were added: ";
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i ? ", " : "") + DecodeStoredText(names[i]);
  return text;
}

}  // namespace

TManagerStore::TManagerStore(std::string appDir)
    : appDir_(std::move(appDir)), banks_(std::make_unique<TBanks>(appDir_)) {}

TManagerStore::~TManagerStore() = default;

TManagerStore::TOpened TManagerStore::Open(const TTrashFile& trash) {
  // What a killed manager left half done is finished or undone before the list is taken: the
  // list is read ahead of that replay and read again whenever the replay changed anything. The
  // local bank folder is read once for everything the start looks for there, on a thread of its
  // own while the list and its banks are read: with thousands of banks each costs about as much
  // as the other.
  std::future<TFolderListing> listing =
      std::async(std::launch::async, ListFolder, TBanks(appDir_).LocalBankDir());
  TLoadedOptions loaded = LoadOptions(appDir_);
  startListing_ = listing.get();
  bool replayed = false;
  const std::vector<std::string> unfinished =
      FinishInterruptedOperations(appDir_, trash, &*startListing_, &replayed);
  if (replayed) loaded = LoadOptions(appDir_);
  loaded.Errors.insert(loaded.Errors.begin(), unfinished.begin(), unfinished.end());
  options_ = loaded.Options;
  banks_ = std::move(loaded.Banks);
  base_ = std::move(loaded.Base);
  NoteFile();
  TOpened opened{loaded.BankToSelect, std::move(loaded.Errors), {}};
  const std::vector<std::string> adopted = AdoptUnlistedBanks(*banks_, *startListing_);
  if (!adopted.empty()) {
    // Listed at once, so that the launcher and the next start see them too.
    const std::vector<std::string> errors = WriteList();
    opened.Errors.insert(opened.Errors.end(), errors.begin(), errors.end());
    opened.Status = AdoptedText(adopted);
    if (!opened.BankToSelect)
      opened.BankToSelect = BankToSelect(options_.CurrentBank, banks_->BankCount());
  }
  return opened;
}

std::vector<std::string> TManagerStore::WriteList() {
  std::string keptAs;
  std::vector<std::string> errors = SaveBankList(options_, *banks_, base_, &keptAs);
  NoteFile();
  if (!keptAs.empty()) status_ = KeptAsideText(keptAs);
  return errors;
}

void TManagerStore::NoteFile() { fileStamp_ = StampOf(appDir_ + OptionsFileName); }

std::vector<int> TManagerStore::FollowFile() {
  if (StampOf(appDir_ + OptionsFileName) == fileStamp_) return {};
  // Stamped before reading: a file replaced meanwhile is read again at the next look.
  NoteFile();
  const TLoadedOptions now = LoadOptions(appDir_);
  std::vector<int> added;
  // Seen, or ours: by key, as a list of thousands of banks is followed.
  std::unordered_set<std::string> known;
  for (const TBankListEntry& entry : base_.Banks) known.insert(BankKey(entry));
  for (int b = 0; b < banks_->BankCount(); ++b) known.insert(BankKey(banks_->EntryAt(b)));
  for (int i = 0; i < now.Banks->BankCount(); ++i) {
    const TBankListEntry& entry = now.Banks->EntryAt(i);
    if (!known.insert(BankKey(entry)).second) continue;
    TBankItem* bank = banks_->LoadBank(entry, banks_->BankFilePath(entry));
    if (!bank) continue;
    // Listed as the file lists it: the next save keeps it where the other program put it.
    bank->Listed = entry;
    base_.Banks.push_back(entry);
    added.push_back(banks_->BankCount() - 1);
  }
  return added;
}

std::vector<std::string> TManagerStore::SaveChanges() {
  // Refused headers of shared banks stay marked and are written at the next save; the refusal
  // is shown, and the list is saved all the same.
  std::vector<std::string> refusals = banks_->SaveModified();
  const std::vector<TBankListEntry> entries = banks_->StoreEntries();
  const bool same = entries.size() == base_.Banks.size() &&
                    (entries.empty() || std::memcmp(entries.data(), base_.Banks.data(),
                                                    entries.size() * sizeof entries[0]) == 0);
  if (!same) {
    std::vector<std::string> errors = WriteList();
    if (!errors.empty()) {
      refusals.insert(refusals.end(), errors.begin(), errors.end());
      return refusals;
    }
  }
  // The list on disk now shows what the bank operations did: their records are done with.
  CompleteIntents(appDir_);
  return refusals;
}

std::vector<std::string> TManagerStore::Save(IOptionsWindow& window) {
  std::string keptAs;
  std::vector<std::string> refusals;
  std::vector<std::string> errors =
      SaveOptions(options_, *banks_, window, base_, &keptAs, &refusals);
  NoteFile();
  if (!keptAs.empty()) status_ = KeptAsideText(keptAs);
  if (errors.empty()) CompleteIntents(appDir_);
  errors.insert(errors.begin(), refusals.begin(), refusals.end());
  return errors;
}

}  // namespace kestrix
