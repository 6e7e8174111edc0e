// Fuzz target of reading bank archives. The first byte chooses what the rest is: 0, a whole
// archive (signature and stream); otherwise a package as it is after decompression. Whatever
// is accepted must describe only bytes that are really there.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "archive/Archive.h"

namespace {

void CheckBanks(const std::vector<kestrix::TArchiveBank>& banks, std::span<const std::uint8_t> package) {
  std::size_t total = 4;
  for (const auto& bank : banks) {
    if (bank.BankFile.size() < kestrix::BankFileSize) std::abort();
    if (bank.ClipFiles.size() > kestrix::MaxClips) std::abort();
    total += 8 + bank.BankFile.size();
    for (const auto& clip : bank.ClipFiles) total += 4 + clip.size();
    if (bank.Name().size() > 256) std::abort();
  }
  if (total != package.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrix;
  if (size == 0) return 0;
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  std::string error;
  if (data[0] == 0) {
    TPackage package;
    if (ReadArchive(rest, package, error, 1 << 20)) {
      CheckBanks(package.Banks, package.Bytes);
    } else if (error.empty()) {
      std::abort();
    }
  } else {
    std::vector<TArchiveBank> banks;
    if (WalkPackage(rest, banks, error)) CheckBanks(banks, rest);
    else if (error.empty()) std::abort();
  }
  return 0;
}
