#pragma once
// The manager's data beside its window: the bank list, the options record and AppDir. It finishes
// what a killed manager left half done and loads both at start, writes the bank list after each
// command and everything at close. Failures come back as the exact texts to show; the window
// shows them.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/FileIo.h"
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
    // What the status bar tells: the banks found in LOCAL/ that no list named, now listed.
    std::string Status;
  };
  // Replays the operations a killed process left (files meant for the trash go through `trash`),
  // then reads "options.dat" and the banks it lists, and adds every bank file of LOCAL/ that the
  // list does not name (a bank lost by a crash before the list was saved, or made by `kbank
  // new`): local banks live nowhere else, and a deleted one goes to the trash, so such a file is
  // always a bank of this folder. Once, before anything holds on to Banks().
  TOpened Open(const TTrashFile& trash);
  // What the local bank folder held once Open() was done, for the sweeps that follow the start
  // (RemoveLeftovers), then let go of: none before Open() and after the first call.
  std::optional<TFolderListing> TakeStartListing() { return std::exchange(startListing_, {}); }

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
  // Banks another program listed in "options.dat" since this program last read or wrote it (an
  // import by kbank, say) are loaded and listed here too, after the others; their indexes in
  // Banks() come back. Nothing when the file is as this program left it. Banks others removed or
  // renamed stay until the next start: this program may be showing them.
  std::vector<int> FollowFile();
  // What the status bar is to tell after a save, once: an options file that could not be read
  // was kept aside under another name.
  std::string TakeStatus() { return std::exchange(status_, {}); }

 private:
  const std::string appDir_;
  std::unique_ptr<TBanks> banks_;
  // Writes the list (SaveBankList); the name an unreadable file was kept under goes to status_.
  std::vector<std::string> WriteList();

  TOptionsRecord options_{};
  // The record and list as this program last read or wrote them: what tells its own changes.
  TOptionsFileContents base_;
  TFileStamp fileStamp_;  // "options.dat" as this program last read or wrote it
  void NoteFile();
  std::string status_;
  std::optional<TFolderListing> startListing_;
};

}  // namespace kestrix
