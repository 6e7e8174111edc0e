#include "store/ClipCopy.h"

#include <cerrno>
#include <optional>
#include <vector>

#include "base/FileIo.h"
#include "store/ClipFile.h"
#include "store/ClipWriteLock.h"

namespace kestrix {

namespace {
// False with why in `error` (an errno; EIO where the source failed without saying).
bool CopyFileWhole(const std::string& from, const std::string& to, int& error) {
  TReadFile in(from);
  if (!in.IsOpen()) {
    error = in.Error() ? in.Error() : EIO;
    return false;
  }
  TAtomicFile out(to);
  auto failed = [&] {
    error = out.Error() ? out.Error() : in.Error() ? in.Error() : EIO;
    return false;
  };
  if (!out.IsOpen()) return failed();
  std::vector<std::uint8_t> piece(1 << 20);
  while (in.Remaining() > 0) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), in.Remaining()));
    if (!in.ReadExact(piece.data(), count) || !out.Write(piece.data(), count)) return failed();
  }
  return out.Commit() || failed();
}
}  // namespace

TClipCopyResult CopyClip(TBanks& banks, TBankItem& source, int from, TBankItem& target, int to,
                         bool move, std::string* bankRefusal, int* writeError) {
  if (from < 0 || from >= MaxClips || to < 0 || to >= MaxClips || &source == &target)
    return TClipCopyResult::WriteFailed;
  const std::string sourcePath = banks.ClipFilePathByFileName(source, from);
  const std::string targetPath = banks.ClipFilePathByFileName(target, to);
  const TClipWriteLock targetLock(targetPath);
  if (!targetLock.Held()) return TClipCopyResult::BeingChanged;
  // Moving empties the source: no other program may be writing it meanwhile.
  std::optional<TClipWriteLock> sourceLock;
  if (move) {
    sourceLock.emplace(sourcePath);
    if (!sourceLock->Held()) return TClipCopyResult::BeingChanged;
  }
  TClipSlot read;
  if (!LoadClipSlot(sourcePath, read)) return TClipCopyResult::SourceUnreadable;
  // Other machines may write a shared bank's files too: each is changed under its bank's lock.
  const TBankChangeLock targetShared(banks, target);
  if (!targetShared.Held()) {
    if (bankRefusal) *bankRefusal = targetShared.RefusalText();
    return TClipCopyResult::BeingChanged;
  }
  std::optional<TBankChangeLock> sourceShared;
  if (move) {
    sourceShared.emplace(banks, source);
    if (!sourceShared->Held()) {
      if (bankRefusal) *bankRefusal = sourceShared->RefusalText();
      return TClipCopyResult::BeingChanged;
    }
  }
  if (int error = 0; !CopyFileWhole(sourcePath, targetPath, error)) {
    if (writeError) *writeError = error;
    return TClipCopyResult::WriteFailed;
  }
  banks.ReloadClip(target, to, targetPath);
  if (move) banks.ClearClip(&source, from);
  return TClipCopyResult::Copied;
}

}  // namespace kestrix
