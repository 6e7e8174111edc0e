#include "store/BankHeaderMerge.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace kestrix {

namespace {

template <typename T>
bool Same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameProtection(const TBankHeader& a, const TBankHeader& b) {
  return a.Reserved == b.Reserved && a.Protected == b.Protected && Same(a.Login, b.Login) &&
         Same(a.Password, b.Password) && a.Access == b.Access;
}

}  // namespace

TBankHeader MergeBankHeader(const TBankHeader& read, const TBankHeader& ours,
                            const TBankHeader& now) {
  TBankHeader merged = now;
  if (!Same(ours.Name, read.Name)) std::memcpy(merged.Name, ours.Name, sizeof merged.Name);
  for (int i = 0; i < MaxClips; ++i) {
    const TClipEntry& mine = ours.Clips[i];
    const TClipEntry& before = read.Clips[i];
    if (!Same(mine.Name, before.Name))
      std::memcpy(merged.Clips[i].Name, mine.Name, sizeof mine.Name);
    if (mine.Flags != before.Flags) merged.Clips[i].Flags = mine.Flags;
  }
  if (!SameProtection(ours, read)) {
    merged.Reserved = ours.Reserved;
    merged.Protected = ours.Protected;
    std::memcpy(merged.Login, ours.Login, sizeof merged.Login);
    std::memcpy(merged.Password, ours.Password, sizeof merged.Password);
    merged.Access = ours.Access;
  }
  return merged;
}

TFolderLock::TFolderLock(const std::string& folder, int waitMs) {
  fd_.Reset(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd_.IsOpen()) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (!(held_ = ::flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace kestrix
