#include "options/Recovery.h"

#include <algorithm>
#include <cstring>

#include "base/FileIo.h"
#include "options/Options.h"
#include "store/Banks.h"

namespace kestrix {

namespace {

// The options file as it is: the record, or the defaults when there is none or it is not ours,
// and the whole entries it holds.
void ReadOptionsFile(const std::string& path, TOptionsRecord& options,
                     std::vector<TBankListEntry>& entries) {
  std::memset(&options, 0, sizeof options);
  const auto bytes = ReadWholeFile(path);
  // A short file fills only what it holds, as reading it at start does.
  if (bytes) std::memcpy(&options, bytes->data(), std::min(bytes->size(), OptionsRecordSize));
  if (!bytes || std::memcmp(options.Signature, OptionsSignature, sizeof OptionsSignature) != 0) {
    SetDefaultOptions(options);
    return;
  }
  if (bytes->size() <= OptionsRecordSize) return;
  const std::size_t stored = (bytes->size() - OptionsRecordSize) / sizeof(TBankListEntry);
  const std::size_t count =
      options.BankCount > 0 ? std::min(stored, static_cast<std::size_t>(options.BankCount)) : 0;
  entries.resize(count);
  if (count > 0)
    std::memcpy(entries.data(), bytes->data() + OptionsRecordSize, count * sizeof entries[0]);
}

}  // namespace

std::vector<std::string> FinishInterruptedOperations(const std::string& appDir,
                                                     const TTrashFile& trash) {
  // A record or options file whose writing was cut short left its temporary file here.
  RemoveDeadTempFiles(appDir, TempFilePrefix);
  const auto records = InterruptedIntents(appDir);
  if (records.empty()) return {};
  for (const auto& [path, intent] : records) ReplayIntentFiles(intent, trash);

  const std::string optionsPath = appDir + OptionsFileName;
  TOptionsRecord options;
  std::vector<TBankListEntry> entries;
  ReadOptionsFile(optionsPath, options, entries);
  const std::vector<TBankListEntry> before = entries;
  const TBanks paths(appDir);
  for (const auto& [path, intent] : records) {
    ApplyIntentToList(intent, entries,
                      [&](const TBankListEntry& entry) { return paths.BankFilePath(entry); });
  }
  const bool changed = entries.size() != before.size() ||
                       (!entries.empty() && std::memcmp(entries.data(), before.data(),
                                                        entries.size() * sizeof entries[0]) != 0);
  if (changed) {
    options.BankCount = static_cast<std::int32_t>(entries.size());
    // The selected bank may have gone from the list.
    if (options.CurrentBank >= options.BankCount) options.CurrentBank = 0;
    TAtomicFile file(optionsPath);
    const bool written = file.IsOpen() && file.Write(&options, sizeof options) &&
                         file.Write(entries.data(), entries.size() * sizeof entries[0]) &&
                         file.Commit();
    if (!written) return {"Cannot save options, file I/O error"};
  }
  for (const auto& [path, intent] : records) RemoveFile(path);
  return {};
}

}  // namespace kestrix
