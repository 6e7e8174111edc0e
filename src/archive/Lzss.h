#pragma once
// LZSS with a 4096-byte window and matches of 3 to 18 bytes, found through a binary search tree.
// The compressed stream has no header and no end marker: groups of one flag byte (bit 0 first,
// 1 = literal) and up to eight items; a match is two bytes holding the absolute window position
// P and the length L as the little-endian value P * 16 + (L - 3). Archives made by other programs
// use the same stream, so the encoder's output is fixed to the byte.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrix {

// Set by another thread to stop an encoding; read before each item.
using TStopFlag = std::atomic<std::uint8_t>;

namespace lzss {
inline constexpr int N = 4096;         // window size
inline constexpr int F = 18;           // longest match
inline constexpr int Threshold = 2;    // longest length still coded as literals
inline constexpr int StartPosition = N - F;
}  // namespace lzss

// Receives the compressed stream in pieces; false when the bytes could not be stored.
class TByteSink {
 public:
  virtual ~TByteSink() = default;
  virtual bool Put(const std::uint8_t* bytes, std::size_t count) = 0;
};

enum class TEncodeResult { Done, Stopped, WriteFailed };

// Encodes `input` into `sink`. When `stopFlag` becomes nonzero the encoder returns Stopped at the
// next item, after handing over every complete group; the group in progress is dropped.
TEncodeResult EncodeLzss(std::span<const std::uint8_t> input, TByteSink& sink,
                         const TStopFlag* stopFlag = nullptr);
std::vector<std::uint8_t> CompressBuffer(std::span<const std::uint8_t> input);

// Decodes a stream by the reading rule: the output ends where the input ends, at a flag byte or
// inside an item. False when the output would grow beyond `maxOutput` bytes; `output` then holds
// no more than that.
bool DecompressBuffer(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output,
                      std::size_t maxOutput = SIZE_MAX);

// Compresses the file `source` into `destination`, which is replaced whole. False when the source
// cannot be read whole or the destination cannot be written. A stop by `stopFlag` still returns
// true, with the truncated stream in place; `stopped` tells the two apart.
bool CompressFile(const std::string& source, const std::string& destination,
                  const TStopFlag& stopFlag, bool* stopped = nullptr);
// Decompresses `source` into `destination` (replaced whole). False on a read or write failure.
bool DecompressFile(const std::string& source, const std::string& destination);

}  // namespace kestrix
