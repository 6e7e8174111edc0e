#pragma once
// LZSS with a 4096-byte window and matches of 3 to 18 bytes, found through a binary search tree.
// The compressed stream has no header and no end marker: groups of one flag byte (bit 0 first,
// 1 = literal) and up to eight items; a match is two bytes holding the absolute window position
// P and the length L as the little-endian value P * 16 + (L - 3). Archives made by other programs
// use the same stream, so the encoder's output is fixed to the byte.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kestrix {

// Set by another thread to stop an encoding; read before each item.
using TStopFlag = std::atomic<std::uint8_t>;

namespace lzss {
inline constexpr int N = 4096;       // window size
inline constexpr int F = 18;         // longest match
inline constexpr int Threshold = 2;  // longest length still coded as literals
inline constexpr int StartPosition = N - F;
}  // namespace lzss

// Hands out a stream in pieces: the number of bytes put into `buffer` (at most `capacity`), 0
// at the end, -1 when the stream cannot be read.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual std::ptrdiff_t Get(std::uint8_t* buffer, std::size_t capacity) = 0;
};

// A source over bytes in memory.
class TSpanSource : public TByteSource {
 public:
  explicit TSpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::ptrdiff_t Get(std::uint8_t* buffer, std::size_t capacity) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Receives the compressed stream in pieces; false when the bytes could not be stored.
class TByteSink {
 public:
  virtual ~TByteSink() = default;
  virtual bool Put(const std::uint8_t* bytes, std::size_t count) = 0;
};

enum class TEncodeResult { Done, Stopped, WriteFailed, ReadFailed };

// Bytes of input taken in so far; another thread may watch it.
using TProgressCounter = std::atomic<std::uint64_t>;

// Encodes `input` into `sink`. When `stopFlag` becomes nonzero the encoder returns Stopped at the
// next item, after handing over every complete group; the group in progress is dropped. The
// input is taken in pieces of a fixed size, so memory stays the same for any length; `consumed`
// grows by each piece taken.
TEncodeResult EncodeLzss(TByteSource& input, TByteSink& sink, const TStopFlag* stopFlag = nullptr,
                         TProgressCounter* consumed = nullptr);
TEncodeResult EncodeLzss(std::span<const std::uint8_t> input, TByteSink& sink,
                         const TStopFlag* stopFlag = nullptr);
std::vector<std::uint8_t> CompressBuffer(std::span<const std::uint8_t> input);

// Decodes a stream piece by piece, by the reading rule: the output ends where the input ends, at
// a flag byte or inside an item. Memory stays the same for any length: the window and one piece
// of input and of output.
class TLzssDecoder {
 public:
  // `consumed` grows by each piece of input taken.
  explicit TLzssDecoder(TByteSource& source, TProgressCounter* consumed = nullptr);
  ~TLzssDecoder();
  TLzssDecoder(const TLzssDecoder&) = delete;
  TLzssDecoder& operator=(const TLzssDecoder&) = delete;

  // The next piece of output, valid until the next call; empty at the end of the stream.
  std::span<const std::uint8_t> Next();
  // True when the end came from a failed read rather than the end of the input.
  bool ReadFailed() const { return readFailed_; }

 private:
  struct TBuffers;
  bool Refill();
  TByteSource& source_;
  TProgressCounter* consumed_;
  std::unique_ptr<TBuffers> buffers_;
  std::size_t inAt_ = 0, inEnd_ = 0;
  std::size_t produced_ = 0;    // bytes handed out by the last call
  std::uint64_t position_ = 0;  // output bytes so far: where the window's write position is
  bool atEnd_ = false, readFailed_ = false;
};

// Decodes a stream by the reading rule: the output ends where the input ends, at a flag byte or
// inside an item. False when the output would grow beyond `maxOutput` bytes; `output` then holds
// no more than that.
bool DecompressBuffer(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output,
                      std::size_t maxOutput = SIZE_MAX);

// Compresses the file `source` into `destination`, which is replaced whole. False when the source
// cannot be read whole or the destination cannot be written. A stop by `stopFlag` still returns
// true, with the truncated stream in place; `stopped` tells the two apart. `consumed` counts the
// source's bytes as they are encoded.
bool CompressFile(const std::string& source, const std::string& destination,
                  const TStopFlag& stopFlag, bool* stopped = nullptr,
                  TProgressCounter* consumed = nullptr);
// Decompresses `source` into `destination` (replaced whole), a piece at a time. False on a read
// or write failure.
bool DecompressFile(const std::string& source, const std::string& destination);

}  // namespace kestrix
