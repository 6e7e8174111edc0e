#pragma once
// The manager's data beside its window: the bank list, the options record and AppDir. It finishes
// what a killed manager left half done and loads both at start, writes the bank list after each
// command and everything at close. Failures come back as the exact texts to show; the window
// shows them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "options/Options.h"
#include "options/OptionsWindow.h"
#include "store/Banks.h"
#include "store/Intent.h"

namespace kestrix {

class TManagerStore {
 public:
  explicit TManagerStore(std::string appDir);
  ~TManagerStore();
  TManagerStore(const TManagerStore&) = delete;
  TManagerStore& operator=(const TManagerStore&) = delete;

  struct TOpened {
    // Only when banks are listed: the bank to select, or -1 for the banks root.
    std::optional<int> BankToSelect;
    // The errors to show ("Error" boxes), in the order they arose.
    std::vector<std::string> Errors;
  };
  // Replays the operations a killed process left (files meant for the trash go through `trash`),
  // then reads "options.dat" and the banks it lists. Once, before anything holds on to Banks().
  TOpened Open(const TTrashFile& trash);

  const std::string& AppDir() const { return appDir_; }
  TBanks& Banks() const { return *banks_; }
  TOptionsRecord& Options() { return options_; }
  const TOptionsRecord& Options() const { return options_; }

  // After each command: the modified bank headers now, and "options.dat" when the bank list
  // changed, so that a crash later loses neither. Returns the errors to show; the records of the
  // operations then stay for the next start.
  std::vector<std::string> SaveChanges();
  // At close: the window's layout and card into the record, the modified headers, then
  // "options.dat" whole. Returns the errors to show.
  std::vector<std::string> Save(IOptionsWindow& window);

 private:
  const std::string appDir_;
  std::unique_ptr<TBanks> banks_;
  TOptionsRecord options_{};
  std::vector<TBankListEntry> savedBankList_;  // the bank list as "options.dat" holds it
};

}  // namespace kestrix
