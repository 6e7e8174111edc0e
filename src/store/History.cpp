#include "store/History.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <vector>

#include "base/FileIo.h"
#include "store/ClipFile.h"
#include "store/ClipWriteLock.h"
#include "store/Intent.h"
#include "store/Shared.h"

namespace kestrix {

namespace {
// Where the blocks begin: the format count, then the blocks. Type, description and origin before
// it are made from the blocks or say who wrote the file, so they do not tell two copies apart.
constexpr std::uint64_t CompareFrom = ClipFileHeaderSize - 4;
constexpr std::size_t CompareChunk = 64 * 1024;
}  // namespace

bool SameClipData(const std::string& a, const std::string& b) {
  TReadFile fa, fb;
  if (!fa.Open(a) || !fb.Open(b) || fa.Size() != fb.Size() || fa.Size() < ClipFileHeaderSize)
    return false;
  std::vector<char> ba(CompareChunk), bb(CompareChunk);
  for (std::uint64_t at = CompareFrom; at < fa.Size();) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(CompareChunk, fa.Size() - at));
    if (fa.ReadAt(at, ba.data(), count) != count || fb.ReadAt(at, bb.data(), count) != count ||
        !std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(count), bb.begin()))
      return false;
    at += count;
  }
  return true;
}

namespace {
bool IsHistoryMove(const TIntent& intent) {
  if (intent.Made.size() != 1 || !intent.List.empty() || intent.Trash) return false;
  const std::string& made = intent.Made[0];
  const std::string name = made.substr(made.rfind('/') + 1);
  return name.starts_with(std::string(TempFilePrefix) + "history-");
}
}  // namespace

void FinishInterruptedHistoryMoves(const std::string& appDir) {
  for (const auto& [path, intent] : InterruptedIntents(appDir)) {
    if (!IsHistoryMove(intent)) continue;
    ReplayIntentFiles(intent, nullptr);
    RemoveFile(path);
  }
}

std::string HistoryStageStem(const TBanks& banks, const TBankItem& bank) {
  return banks.BankDirectory(bank) + TempFilePrefix + "history-" + std::to_string(::getpid());
}

std::string HistoryStagePath(const TBanks& banks, const TBankItem& bank) {
  return HistoryStageStem(banks, bank) + ClipFileSuffix(0);
}

THistoryMove MoveIntoHistory(TBanks& banks, TBankItem& bank,
                             const std::function<bool(const std::string& stagePath)>& writeStage) {
  std::vector<int> free;  // the clipboards that move, in order
  for (int i = 0; i < MaxClips; ++i)
    if (!bank.IsLocked(i)) free.push_back(i);
  if (free.empty()) return THistoryMove::AllLocked;

  std::vector<std::unique_ptr<TClipWriteLock>> locks;
  for (int i : free) {
    locks.push_back(std::make_unique<TClipWriteLock>(banks.ClipFilePath(bank, i)));
    if (!locks.back()->Held()) return THistoryMove::BeingChanged;
  }

  // Every file that moves gets a second name first (a hard link kept under the record); after the
  // commit they are put into their new places and the header written, as a rearrangement does.
  const std::string stage = HistoryStagePath(banks, bank);
  const std::string directory = banks.BankDirectory(bank);
  TIntent intent;
  intent.Made.push_back(stage);
  std::string moving[MaxClips];
  for (std::size_t k = 0; k + 1 < free.size(); ++k) {
    const std::string path = banks.ClipFilePath(bank, free[k]);
    if (!FileExists(path)) continue;
    moving[free[k]] = directory + TempFilePrefix + "moving-" + std::to_string(::getpid()) + "-" +
                      std::to_string(free[k]);
    intent.Links.emplace_back(path, moving[free[k]]);
    intent.Drop.push_back(moving[free[k]]);
  }
  intent.Places.emplace_back(stage, banks.ClipFilePath(bank, free[0]));
  for (std::size_t k = 1; k < free.size(); ++k)
    intent.Places.emplace_back(moving[free[k - 1]], banks.ClipFilePath(bank, free[k]));
  intent.Drop.push_back(stage);
  TBankHeader header = bank.Header;
  header.Clips[free[0]] = TClipEntry{};
  for (std::size_t k = 1; k < free.size(); ++k)
    header.Clips[free[k]] = bank.Header.Clips[free[k - 1]];
  intent.HeaderFile = banks.BankFilePath(bank.Entry);
  intent.HeaderClips.assign(std::begin(header.Clips), std::end(header.Clips));

  TIntentRecord record(banks.AppDir());
  RemoveFile(stage);  // a leftover of a process that had this number before
  if (!record.Begin(intent)) return THistoryMove::WriteFailed;
  if (!writeStage(stage)) {
    RemoveFile(stage);
    return THistoryMove::WriteFailed;
  }
  if (SameClipData(stage, banks.ClipFilePath(bank, free[0]))) {
    RemoveFile(stage);
    return THistoryMove::Repeat;
  }
  std::size_t linked = 0;
  for (const auto& [from, to] : intent.Links) {
    RemoveFile(to);
    if (::link(from.c_str(), to.c_str()) != 0) break;
    ++linked;
  }
  if (linked != intent.Links.size() || !record.Commit()) {
    for (std::size_t i = 0; i < linked; ++i) RemoveFile(intent.Links[i].second);
    RemoveFile(stage);
    return THistoryMove::WriteFailed;
  }
  TIntent places = intent;
  places.Committed = true;
  places.HeaderFile.clear();
  places.Drop.clear();
  ReplayIntentFiles(places, nullptr);

  std::copy(std::begin(header.Clips), std::end(header.Clips), bank.Header.Clips);
  for (int i : free) {
    const std::string path = banks.ClipFilePath(bank, i);
    if (!banks.ReloadClip(bank, i, path)) bank.Slots[i].MakeEmpty();
  }
  // Written now, with the moves; should that fail, the next save tries again.
  bank.Modified = 1;
  banks.SaveBankHeader(bank);
  for (const auto& path : intent.Drop) RemoveFile(path);
  return THistoryMove::Moved;
}

}  // namespace kestrix
