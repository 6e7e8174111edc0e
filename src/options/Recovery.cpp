#include "options/Recovery.h"

#include <cstring>

#include "base/FileIo.h"
#include "options/Options.h"
#include "options/OptionsMerge.h"
#include "store/Banks.h"

namespace kestrix {

std::vector<std::string> FinishInterruptedOperations(const std::string& appDir,
                                                     const TTrashFile& trash,
                                                     TFolderListing* localListing, bool* replayed) {
  // A record or options file whose writing was cut short left its temporary file here.
  RemoveDeadTempFiles(appDir, TempFilePrefix);
  // An import's files are put in place before its banks are listed.
  const TBanks paths(appDir);
  const bool replayedImport = FinishInterruptedFileOperations(paths.LocalBankDir(), localListing);
  const auto records = InterruptedIntents(appDir);
  for (const auto& [path, intent] : records) ReplayIntentFiles(intent, trash);
  if (replayed) *replayed = replayedImport || !records.empty();
  // What was replayed changed the local bank folder: the caller's reading of it is read anew.
  if (localListing && (replayedImport || !records.empty()))
    *localListing = ListFolder(paths.LocalBankDir());
  if (records.empty()) return {};

  // The list as the file holds it now, under its lock: the records change only their own banks.
  TLockedOptionsFile file(appDir);
  TOptionsFileContents contents;
  if (file.Now()) {
    contents = *file.Now();
  } else {
    SetDefaultOptions(contents.Record);
  }
  const std::vector<TBankListEntry> before = contents.Banks;
  std::vector<TBankListEntry>& entries = contents.Banks;
  for (const auto& [path, intent] : records) {
    ApplyIntentToList(intent, entries,
                      [&](const TBankListEntry& entry) { return paths.BankFilePath(entry); });
  }
  const bool changed = entries.size() != before.size() ||
                       (!entries.empty() && std::memcmp(entries.data(), before.data(),
                                                        entries.size() * sizeof entries[0]) != 0);
  if (changed) {
    // The selected bank may have gone from the list.
    if (contents.Record.CurrentBank >= static_cast<std::int32_t>(entries.size()))
      contents.Record.CurrentBank = 0;
    if (!file.Write(contents)) return {"Cannot save options, file I/O error"};
  }
  for (const auto& [path, intent] : records) RemoveFile(path);
  return {};
}

}  // namespace kestrix
