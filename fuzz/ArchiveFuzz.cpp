// Fuzz target of reading bank archives. The first byte chooses what the rest is: 0, a whole
// archive (signature and stream); otherwise a package as it is after decompression. Whatever
// is accepted must describe only bytes that are really there.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "archive/Archive.h"

namespace {

void CheckListing(const kestrix::TArchiveListing& listing) {
  std::uint64_t total = 4;
  for (const auto& bank : listing.Banks) {
    if (bank.BankFileSize < kestrix::BankFileSize) std::abort();
    if (bank.ClipFileSizes.size() > kestrix::MaxClips) std::abort();
    total += 8 + bank.BankFileSize;
    for (auto size : bank.ClipFileSizes) total += 4 + size;
    for (int damaged : bank.DamagedClips) {
      if (damaged < 0 || static_cast<std::size_t>(damaged) >= bank.ClipFileSizes.size())
        std::abort();
    }
    if (bank.Name.size() > 256) std::abort();
  }
  if (total != listing.PackageSize) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrix;
  if (size == 0) return 0;
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  std::string error;
  TArchiveListing listing;
  const TReadResult result =
      data[0] == 0 ? ListArchive(rest, listing, error, 1 << 20) : ListPackage(rest, listing, error);
  if (result == TReadResult::Ok)
    CheckListing(listing);
  else if (error.empty())
    std::abort();
  return 0;
}
