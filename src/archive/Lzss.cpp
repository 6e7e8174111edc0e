#include "archive/Lzss.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "base/FileIo.h"

namespace kestrix {

namespace {

using lzss::F;
using lzss::N;
using lzss::StartPosition;
using lzss::Threshold;

constexpr std::uint16_t Nil = N;

// Eight bytes as one number whose order is the order of the bytes compared one by one.
inline std::uint64_t LoadOrdered(const std::uint8_t* at) {
  std::uint64_t value;
  std::memcpy(&value, at, 8);
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  return value;
}

// When key > than, takes the second pair of values in place of the first, by conditional moves:
// which way a tree walk goes follows no pattern a branch predictor could learn, and the
// compiler, left to itself, makes branches of it.
inline void TakeIfGreater(std::uint64_t key, std::uint64_t than, std::uint64_t a, std::uint64_t b,
                          std::uint64_t& x, std::uint64_t& y) {
#if defined(__x86_64__)
  asm("cmpq %[than], %[key]\n\t"
      "cmova %[a], %[x]\n\t"
      "cmova %[b], %[y]"
      : [x] "+r"(x), [y] "+r"(y)
      : [a] "r"(a), [b] "r"(b), [key] "r"(key), [than] "r"(than)
      : "cc");
#else
  const std::uint64_t mask = std::uint64_t{0} - static_cast<std::uint64_t>(key > than);
  x ^= (x ^ a) & mask;
  y ^= (y ^ b) & mask;
#endif
}

// The window and its search tree. Node numbers are window positions; the right-child entries
// from N + 1 on are the roots of the trees of strings beginning with each byte value. Children
// are kept side by side: one load gives a walk both, and a side is an index.
class TEncoder {
 public:
  TEncoder() {
    std::memset(ring_, 0, sizeof ring_);
    for (auto& node : node_) node = {{Nil, Nil}, Nil, 0};
  }

  TEncodeResult Encode(TByteSource& source, TByteSink& sink, const TStopFlag* stop,
                       TProgressCounter* consumed);

 private:
  static constexpr int Left = 0;
  static constexpr int Right = 1;
  // Which child lies in the low half of the pair read as one 32-bit number.
  static constexpr int SonLowHalf = std::endian::native == std::endian::little ? Left : Right;

  [[gnu::noinline]] void InsertNode(int r);
  [[gnu::always_inline]] inline void DeleteNode(int p);
  [[gnu::noinline]] std::size_t Refill(TByteSource& source, TProgressCounter* consumed) {
    if (readFailed_) return 0;
    const std::ptrdiff_t got = source.Get(in_, sizeof in_);
    if (got <= 0) {
      readFailed_ = got < 0;
      return 0;
    }
    if (consumed) consumed->fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
    return static_cast<std::size_t>(got);
  }
  // The side of its parent on which node p hangs.
  int SideOf(int p) const { return node_[node_[p].Dad].Son[Right] == p ? Right : Left; }

  // Complete groups wait here until there is enough to hand to the sink in one piece.
  bool Emit(const std::uint8_t* bytes, std::size_t count, TByteSink& sink) {
    if (outCount_ + count > sizeof out_) {
      if (!Flush(sink)) return false;
    }
    std::memcpy(out_ + outCount_, bytes, count);
    outCount_ += count;
    return true;
  }
  bool Flush(TByteSink& sink) {
    bool ok = outCount_ == 0 || sink.Put(out_, outCount_);
    outCount_ = 0;
    return ok;
  }

  // The window, with its first F - 1 bytes repeated after its end so that comparisons never wrap.
  std::uint8_t ring_[N + F - 1];
  // A node's children and parent side by side: taking a node out or putting one in touches
  // one place in memory, not two.
  struct TNode {
    std::uint16_t Son[2];
    std::uint16_t Dad;
    std::uint16_t Unused;
  };
  TNode node_[N + 257];
  int matchLength_ = 0;
  int matchPosition_ = 0;
  std::uint8_t out_[64 * 1024];
  std::size_t outCount_ = 0;
  std::uint8_t in_[64 * 1024];
  bool readFailed_ = false;
};

void TEncoder::InsertNode(int r) {
  const std::uint8_t* key = &ring_[r];
  // Bytes 1 ... 8 of the key: byte 0 is the same for every node of this tree.
  const std::uint64_t keyHead = LoadOrdered(key + 1);
  const unsigned root = N + 1 + key[0];
  // One 32-bit store: the pair is soon read back whole (a replaced node's children), and two
  // narrower stores could not be forwarded to that read.
  constexpr std::uint32_t NoChildren = Nil | (std::uint32_t{Nil} << 16);
  std::memcpy(node_[r].Son, &NoChildren, sizeof NoChildren);
  matchLength_ = 0;
  // A root has only its right child, which was often just stored: read alone, it is forwarded
  // from that store at once.
  unsigned p = node_[root].Son[Right];
  if (p == Nil) {
    node_[root].Son[Right] = static_cast<std::uint16_t>(r);
    node_[r].Dad = static_cast<std::uint16_t>(root);
    return;
  }
  // The walk is a chain of dependent loads. Both children and their first bytes are loaded
  // while the node itself is still being compared, so the next step finds its bytes at hand;
  // the side is taken by conditional moves, as a branch on it would be mispredicted half the
  // time. (A missing child is Nil, N, whose bytes lie in the window's repeated tail; they go
  // unused.)
  std::uint64_t head = LoadOrdered(&ring_[p + 1]);
  // Until a node shares its first three bytes with the key, nothing the walk meets can be coded
  // as a match, so it only finds its way down. On bytes without repeats it never meets one.
  for (;;) {
    const unsigned left = node_[p].Son[Left];
    const unsigned right = node_[p].Son[Right];
    const std::uint64_t leftHead = LoadOrdered(&ring_[left + 1]);
    const std::uint64_t rightHead = LoadOrdered(&ring_[right + 1]);
    if (((head ^ keyHead) >> 48) == 0) [[unlikely]]
      break;
    std::uint64_t next = left;
    std::uint64_t nextHead = leftHead;
    TakeIfGreater(keyHead, head, right, rightHead, next, nextHead);
    if (next == Nil) {
      node_[p].Son[keyHead > head ? Right : Left] = static_cast<std::uint16_t>(r);
      node_[r].Dad = static_cast<std::uint16_t>(p);
      return;
    }
    head = nextHead;
    p = static_cast<unsigned>(next);
  }
  // From here on the walk also keeps the first node that shares the most with the key. Lengths
  // up to Threshold are coded as a literal whatever the node, so they need not be kept.
  const std::uint64_t keyTail = LoadOrdered(key + 9);
  const std::uint8_t keyLast = key[17];
  std::uint64_t length = Threshold;
  std::uint64_t position = 0;
  for (;;) {
    const unsigned left = node_[p].Son[Left];
    const unsigned right = node_[p].Son[Right];
    const std::uint64_t leftHead = LoadOrdered(&ring_[left + 1]);
    const std::uint64_t rightHead = LoadOrdered(&ring_[right + 1]);
    std::uint64_t next = left;
    std::uint64_t nextHead = leftHead;
    // i: index of the first differing byte (18 when none); the side follows the key's byte
    // there, compared unsigned, equal or greater going right.
    std::uint64_t i;
    if (head != keyHead) {
      i = 1 + std::countl_zero(head ^ keyHead) / 8;
      TakeIfGreater(keyHead, head, right, rightHead, next, nextHead);
    } else {
      const std::uint64_t tail = LoadOrdered(&ring_[p + 9]);
      if (tail != keyTail) {
        i = 9 + std::countl_zero(tail ^ keyTail) / 8;
        TakeIfGreater(keyTail, tail, right, rightHead, next, nextHead);
      } else {
        i = keyLast == ring_[p + 17] ? F : F - 1;
        if (keyLast >= ring_[p + 17]) {
          next = right;
          nextHead = rightHead;
        }
      }
    }
    // Whether a step finds a longer match follows no pattern a predictor could learn either.
    TakeIfGreater(i, length, i, p, length, position);
    if (i >= F) [[unlikely]]
      break;
    if (next == Nil) {
      // Both children may be Nil, so the side is found again from the bytes.
      const std::uint64_t tail = LoadOrdered(&ring_[p + 9]);
      const bool toRight = head != keyHead   ? keyHead > head
                           : tail != keyTail ? keyTail > tail
                                             : keyLast >= ring_[p + 17];
      node_[p].Son[toRight ? Right : Left] = static_cast<std::uint16_t>(r);
      node_[r].Dad = static_cast<std::uint16_t>(p);
      matchLength_ = static_cast<int>(length);
      matchPosition_ = static_cast<int>(position);
      return;
    }
    head = nextHead;
    p = static_cast<unsigned>(next);
  }
  matchLength_ = static_cast<int>(length);
  matchPosition_ = static_cast<int>(position);
  // An equal string: the new position takes the old one's place, so the nearer copy is kept.
  const unsigned parent = node_[p].Dad;
  node_[parent].Son[SideOf(static_cast<int>(p))] = static_cast<std::uint16_t>(r);
  node_[r].Dad = static_cast<std::uint16_t>(parent);
  std::memcpy(node_[r].Son, node_[p].Son, sizeof node_[r].Son);
  node_[node_[p].Son[Left]].Dad = static_cast<std::uint16_t>(r);
  node_[node_[p].Son[Right]].Dad = static_cast<std::uint16_t>(r);
  node_[p].Dad = Nil;
}

inline void TEncoder::DeleteNode(int p) {
  if (node_[p].Dad == Nil) return;
  const int left = node_[p].Son[Left];
  const int right = node_[p].Son[Right];
  int q;
  if ((left == Nil) | (right == Nil)) {  // one branch, not two
    q = left + right - Nil;              // the one child there is, or Nil
  } else {
    q = left;
    if (node_[q].Son[Right] != Nil) {
      do q = node_[q].Son[Right];
      while (node_[q].Son[Right] != Nil);
      node_[node_[q].Dad].Son[Right] = node_[q].Son[Left];
      node_[node_[q].Son[Left]].Dad = node_[q].Dad;
      node_[q].Son[Left] = static_cast<std::uint16_t>(left);
      node_[left].Dad = static_cast<std::uint16_t>(q);
    }
    node_[q].Son[Right] = static_cast<std::uint16_t>(right);
    node_[right].Dad = static_cast<std::uint16_t>(q);
  }
  node_[q].Dad = node_[p].Dad;
  node_[node_[p].Dad].Son[SideOf(p)] = static_cast<std::uint16_t>(q);
  node_[p].Dad = Nil;
}

TEncodeResult TEncoder::Encode(TByteSource& source, TByteSink& sink, const TStopFlag* stop,
                               TProgressCounter* consumed) {
  const std::uint8_t* in = in_;
  const std::uint8_t* inEnd = in_;
  readFailed_ = false;
  // The next piece of input; false at the end of the input or on a read failure. Out of line
  // and without references to the loop's variables, which can then stay in registers.
  auto refill = [&] {
    const std::size_t got = Refill(source, consumed);
    in = in_;
    inEnd = in_ + got;
    return got > 0;
  };
  int s = 0;
  int r = StartPosition;
  int len = 0;
  while (len < F && (in < inEnd || refill())) ring_[r + len++] = *in++;
  if (readFailed_) return TEncodeResult::ReadFailed;
  if (len == 0) return TEncodeResult::Done;
  // Seventeen strings before the first byte are already in the window (all zeros); offering
  // them lets a run of zeros at the start be coded as a match.
  for (int i = 1; i < F; ++i) InsertNode(r - i);
  InsertNode(r);

  std::uint8_t code[1 + 2 * 8];
  int codeCount = 1;
  std::uint8_t mask = 1;
  code[0] = 0;
  do {
    if (stop && stop->load(std::memory_order_relaxed)) {
      return Flush(sink) ? TEncodeResult::Stopped : TEncodeResult::WriteFailed;
    }
    if (matchLength_ > len) matchLength_ = len;
    if (matchLength_ <= Threshold) {
      matchLength_ = 1;
      code[0] |= mask;
      code[codeCount++] = ring_[r];
    } else {
      code[codeCount++] = static_cast<std::uint8_t>(((matchPosition_ & 0x0F) << 4) |
                                                    (matchLength_ - (Threshold + 1)));
      code[codeCount++] = static_cast<std::uint8_t>(matchPosition_ >> 4);
    }
    mask = static_cast<std::uint8_t>(mask << 1);
    if (mask == 0) {
      if (!Emit(code, static_cast<std::size_t>(codeCount), sink)) return TEncodeResult::WriteFailed;
      code[0] = 0;
      codeCount = 1;
      mask = 1;
    }
    const int last = matchLength_;
    int i = 0;
    for (; i < last && (in < inEnd || refill()); ++i) {
      DeleteNode(s);
      const std::uint8_t c = *in++;
      ring_[s] = c;
      if (s < F - 1) ring_[s + N] = c;
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      InsertNode(r);
    }
    if (readFailed_) return TEncodeResult::ReadFailed;
    for (; i < last; ++i) {
      DeleteNode(s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) InsertNode(r);
    }
  } while (len > 0);
  if (codeCount > 1 && !Emit(code, static_cast<std::size_t>(codeCount), sink)) {
    return TEncodeResult::WriteFailed;
  }
  return Flush(sink) ? TEncodeResult::Done : TEncodeResult::WriteFailed;
}

class TFileSource : public TByteSource {
 public:
  explicit TFileSource(TReadFile& file) : file_(file) {}
  std::ptrdiff_t Get(std::uint8_t* buffer, std::size_t capacity) override {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(capacity, file_.Remaining()));
    if (!file_.ReadExact(buffer, count)) return -1;
    return static_cast<std::ptrdiff_t>(count);
  }

 private:
  TReadFile& file_;
};

class TVectorSink : public TByteSink {
 public:
  explicit TVectorSink(std::vector<std::uint8_t>& out) : out_(out) {}
  bool Put(const std::uint8_t* bytes, std::size_t count) override {
    out_.insert(out_.end(), bytes, bytes + count);
    return true;
  }

 private:
  std::vector<std::uint8_t>& out_;
};

class TAtomicFileSink : public TByteSink {
 public:
  explicit TAtomicFileSink(TAtomicFile& file) : file_(file) {}
  bool Put(const std::uint8_t* bytes, std::size_t count) override {
    return file_.Write(bytes, count);
  }

 private:
  TAtomicFile& file_;
};

}  // namespace

std::ptrdiff_t TSpanSource::Get(std::uint8_t* buffer, std::size_t capacity) {
  const std::size_t count = std::min(capacity, bytes_.size());
  if (count) std::memcpy(buffer, bytes_.data(), count);
  bytes_ = bytes_.subspan(count);
  return static_cast<std::ptrdiff_t>(count);
}

TEncodeResult EncodeLzss(TByteSource& input, TByteSink& sink, const TStopFlag* stopFlag,
                         TProgressCounter* consumed) {
  auto encoder = std::make_unique<TEncoder>();
  return encoder->Encode(input, sink, stopFlag, consumed);
}

TEncodeResult EncodeLzss(std::span<const std::uint8_t> input, TByteSink& sink,
                         const TStopFlag* stopFlag) {
  TSpanSource source(input);
  return EncodeLzss(source, sink, stopFlag);
}

std::vector<std::uint8_t> CompressBuffer(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> out;
  out.reserve(input.size() / 2 + 64);
  TVectorSink sink(out);
  EncodeLzss(input, sink);
  return out;
}

// The output area keeps the window's 4096 bytes in front of each piece, so that a match always
// copies from bytes in the buffer, the zero-filled window before the first byte included.
namespace {
constexpr std::size_t InputPiece = 64 * 1024;
constexpr std::size_t OutputPiece = 64 * 1024;
constexpr std::size_t GroupMost = 1 + 2 * 8;  // input bytes of one group
constexpr std::size_t GroupOutMost = 8 * F;   // output bytes of one group
constexpr std::size_t CopySlack = 32;         // whole-word copies may write past a match
}  // namespace

struct TLzssDecoder::TBuffers {
  std::uint8_t In[InputPiece + GroupMost];
  std::uint8_t Out[N + OutputPiece + GroupOutMost + CopySlack];
};

TLzssDecoder::TLzssDecoder(TByteSource& source, TProgressCounter* consumed)
    : source_(source), consumed_(consumed), buffers_(std::make_unique<TBuffers>()) {
  std::memset(buffers_->Out, 0, N);
}

TLzssDecoder::~TLzssDecoder() = default;

// Moves what is left of the input to the front and reads more behind it.
bool TLzssDecoder::Refill() {
  std::uint8_t* in = buffers_->In;
  const std::size_t left = inEnd_ - inAt_;
  std::memmove(in, in + inAt_, left);
  inAt_ = 0;
  inEnd_ = left;
  while (!atEnd_ && inEnd_ < GroupMost) {
    const std::ptrdiff_t got = source_.Get(in + inEnd_, InputPiece);
    if (got <= 0) {
      atEnd_ = true;
      readFailed_ = got < 0;
      break;
    }
    inEnd_ += static_cast<std::size_t>(got);
    if (consumed_) consumed_->fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
  }
  return inEnd_ > 0;
}

std::span<const std::uint8_t> TLzssDecoder::Next() {
  std::uint8_t* const out = buffers_->Out;
  if (produced_) std::memmove(out, out + produced_, N);
  std::size_t pos = N;
  const std::uint8_t* const inBase = buffers_->In;

  auto copyMatch = [&](unsigned b0, unsigned b1) {
    const std::size_t matchPosition = (b1 << 4) | (b0 >> 4);
    const std::size_t length = (b0 & 0x0F) + Threshold + 1;
    const std::size_t written = static_cast<std::size_t>(position_) + (pos - N);
    std::size_t back = (StartPosition + written - matchPosition) & (N - 1);
    if (back == 0) back = N;
    std::uint8_t* dst = out + pos;
    const std::uint8_t* src = dst - back;
    if (back >= 8) {
      std::memcpy(dst, src, 8);
      if (length > 8) std::memcpy(dst + 8, src + 8, 8);
      if (length > 16) std::memcpy(dst + 16, src + 16, 8);
    } else {
      // A short repeating pattern: eight bytes one by one, then whole words taken a multiple
      // of the period back, which holds the same bytes and no longer overlaps.
      for (std::size_t k = 0; k < 8; ++k) dst[k] = dst[k - back];
      const std::size_t period = back * ((8 + back - 1) / back);
      if (length > 8) std::memcpy(dst + 8, dst + 8 - period, 8);
      if (length > 16) std::memcpy(dst + 16, dst + 16 - period, 8);
    }
    pos += length;
  };

  while (pos < N + OutputPiece) {
    if (inEnd_ - inAt_ < GroupMost && !Refill()) break;
    const std::uint8_t* in = inBase + inAt_;
    const std::uint8_t* const end = inBase + inEnd_;
    unsigned flags = *in++;
    if (end - in >= static_cast<std::ptrdiff_t>(GroupMost - 1)) {
      if (flags == 0xFF) {
        std::memcpy(out + pos, in, 8);
        in += 8;
        pos += 8;
      } else {
        for (int k = 0; k < 8; ++k, flags >>= 1) {
          if (flags & 1) {
            out[pos++] = *in++;
          } else {
            copyMatch(in[0], in[1]);
            in += 2;
          }
        }
      }
    } else {
      // The last group of the stream, perhaps cut short.
      for (int k = 0; k < 8; ++k, flags >>= 1) {
        if (flags & 1) {
          if (in == end) break;
          out[pos++] = *in++;
        } else {
          if (end - in < 2) {
            in = end;
            break;
          }
          copyMatch(in[0], in[1]);
          in += 2;
        }
      }
    }
    inAt_ = static_cast<std::size_t>(in - inBase);
  }
  produced_ = pos - N;
  position_ += produced_;
  return {out + N, produced_};
}

bool DecompressBuffer(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output,
                      std::size_t maxOutput) {
  output.clear();
  TSpanSource source(input);
  TLzssDecoder decoder(source);
  for (auto piece = decoder.Next(); !piece.empty(); piece = decoder.Next()) {
    if (piece.size() > maxOutput - output.size()) {
      output.insert(output.end(), piece.begin(),
                    piece.begin() + static_cast<std::ptrdiff_t>(maxOutput - output.size()));
      return false;
    }
    output.insert(output.end(), piece.begin(), piece.end());
  }
  return true;
}

bool CompressFile(const std::string& source, const std::string& destination,
                  const TStopFlag& stopFlag, bool* stopped, TProgressCounter* consumed) {
  if (stopped) *stopped = false;
  TReadFile input(source);
  if (!input.IsOpen()) return false;
  TAtomicFile file(destination);
  if (!file.IsOpen()) return false;
  TAtomicFileSink sink(file);
  TFileSource from(input);
  TEncodeResult result = EncodeLzss(from, sink, &stopFlag, consumed);
  if (result == TEncodeResult::ReadFailed) return false;
  if (result == TEncodeResult::WriteFailed || !file.Commit()) return false;
  if (stopped) *stopped = result == TEncodeResult::Stopped;
  return true;
}

bool DecompressFile(const std::string& source, const std::string& destination) {
  TReadFile input(source);
  if (!input.IsOpen()) return false;
  TAtomicFile file(destination);
  if (!file.IsOpen()) return false;
  TFileSource from(input);
  TLzssDecoder decoder(from);
  for (auto piece = decoder.Next(); !piece.empty(); piece = decoder.Next()) {
    if (!file.Write(piece.data(), piece.size())) return false;
  }
  return !decoder.ReadFailed() && file.Commit();
}

}  // namespace kestrix
