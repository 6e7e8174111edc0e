// Fuzz target of the LZSS codec. Any input is read as a stream (the reader must stay inside it
// and within its cap); small inputs are also encoded, and the stream must equal the plain
// encoder's and read back to the input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/Lzss.h"
#include "archive/LzssReference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrix;
  const std::vector<std::uint8_t> input(data, data + size);
  std::vector<std::uint8_t> output;
  constexpr std::size_t Cap = 1 << 20;
  const bool whole = DecompressBuffer(input, output, Cap);
  if (output.size() > Cap) std::abort();
  if (whole && output != test::TReferenceLzss::Decode(input)) std::abort();

  if (size <= 1 << 16) {
    const std::vector<std::uint8_t> packed = CompressBuffer(input);
    if (packed != test::TReferenceLzss::Encode(input)) std::abort();
    std::vector<std::uint8_t> back;
    if (!DecompressBuffer(packed, back) || back != input) std::abort();
  }
  return 0;
}
