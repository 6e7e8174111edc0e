#include "archive/Lzss.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "archive/LzssReference.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Words in a skewed mix, so that matches of every length and distance occur.
Bytes Text(std::size_t size, unsigned seed) {
  static const char* const words[] = {"the",  "bank",     "clipboard", "of",      "and",    "a",
                                      "to",   "Kestrix",  "archive",   "export",  "window", "is",
                                      "in",   "data",     "format",    "license", "you",    "may",
                                      "copy", "software", "without",   "notice",  ",",      ".\n"};
  std::mt19937 rng(seed);
  std::geometric_distribution<int> pick(0.15);
  std::string text;
  while (text.size() < size) {
    text += words[pick(rng) % std::size(words)];
    text += ' ';
  }
  text.resize(size);
  return {text.begin(), text.end()};
}

Bytes Runs(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size)
    out.insert(out.end(), 1 + rng() % 300, static_cast<std::uint8_t>(rng() % 4));
  out.resize(size);
  return out;
}

TEST(Lzss, KnownStreams) {
  struct TCase {
    const char* Name;
    Bytes Input, Expected;
  } cases[] = {
      {"empty", {}, {}},
      {"one byte", {0x41}, {0x01, 0x41}},
      // An 18-byte match inside the zero window before the start position, then two literals.
      {"twenty zeros", Bytes(20, 0), {0x06, 0xDF, 0xFD, 0x00, 0x00}},
      {"three literals", {1, 2, 3}, {0x07, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompressBuffer(c.Input), c.Expected) << c.Name;
    Bytes back;
    EXPECT_TRUE(DecompressBuffer(c.Expected, back)) << c.Name;
    EXPECT_EQ(back, c.Input) << c.Name;
  }
}

TEST(Lzss, EqualBytesFillTheWholeWindow) {
  for (std::uint8_t value : {0x00, 0x41, 0xFF}) {
    Bytes input(4096, value);
    Bytes packed = CompressBuffer(input);
    EXPECT_EQ(packed, test::TReferenceLzss::Encode(input));
    EXPECT_LT(packed.size(), 600u);
    EXPECT_EQ(test::TReferenceLzss::Decode(packed), input);
    Bytes back;
    ASSERT_TRUE(DecompressBuffer(packed, back));
    EXPECT_EQ(back, input);
  }
}

TEST(Lzss, RoundTripsAndMatchesThePlainEncoder) {
  const std::size_t sizes[] = {1, 2, 3, 17, 18, 19, 35, 4095, 4096, 4097, 4114, 70000};
  int seed = 1;
  for (std::size_t size : sizes) {
    for (auto make : {RandomBytes, Text, Runs}) {
      Bytes input = make(size, seed++);
      Bytes packed = CompressBuffer(input);
      ASSERT_EQ(packed, test::TReferenceLzss::Encode(input)) << "size " << size << " seed " << seed;
      Bytes back;
      ASSERT_TRUE(DecompressBuffer(packed, back));
      ASSERT_EQ(back, input) << "size " << size << " seed " << seed;
    }
  }
}

TEST(Lzss, LargeInputsRoundTrip) {
  // Several MiB mixing the kinds, so the window wraps many times over changing contents.
  Bytes input;
  for (int part = 0; part < 6; ++part) {
    Bytes piece = part % 3 == 0   ? Text(700000, part)
                  : part % 3 == 1 ? RandomBytes(500000, part)
                                  : Runs(300000, part);
    input.insert(input.end(), piece.begin(), piece.end());
  }
  Bytes packed = CompressBuffer(input);
  EXPECT_EQ(packed, test::TReferenceLzss::Encode(input));
  Bytes back;
  ASSERT_TRUE(DecompressBuffer(packed, back));
  EXPECT_TRUE(back == input);
}

// Sets the stop flag when the encoder hands over its first piece.
class TStoppingSink : public TByteSink {
 public:
  explicit TStoppingSink(TStopFlag& flag) : flag_(flag) {}
  bool Put(const std::uint8_t* bytes, std::size_t count) override {
    Received.insert(Received.end(), bytes, bytes + count);
    ++Calls;
    flag_ = 1;
    return true;
  }
  Bytes Received;
  int Calls = 0;

 private:
  TStopFlag& flag_;
};

// The number of whole groups at the start of `stream`, and whether it ends exactly after them.
bool EndsAtGroupBoundary(const Bytes& stream) {
  std::size_t at = 0;
  while (at < stream.size()) {
    int flags = stream[at++];
    for (int bit = 0; bit < 8; ++bit) at += (flags >> bit) & 1 ? 1 : 2;
  }
  return at == stream.size();
}

TEST(Lzss, StopEndsAtTheLastWholeGroup) {
  Bytes input = Text(3 << 20, 7);
  Bytes full = CompressBuffer(input);
  TStopFlag flag{0};
  TStoppingSink sink(flag);
  EXPECT_EQ(EncodeLzss(input, sink, &flag), TEncodeResult::Stopped);
  // What was handed over before the stop, plus the whole groups still buffered at that moment.
  EXPECT_LE(sink.Calls, 2);
  ASSERT_GT(sink.Received.size(), 0u);
  ASSERT_LT(sink.Received.size(), full.size());
  EXPECT_TRUE(std::equal(sink.Received.begin(), sink.Received.end(), full.begin()));
  EXPECT_TRUE(EndsAtGroupBoundary(sink.Received));
  Bytes back;
  ASSERT_TRUE(DecompressBuffer(sink.Received, back));
  EXPECT_TRUE(std::equal(back.begin(), back.end(), input.begin()));

  // Stopped before the first item: nothing at all.
  TStopFlag raised{1};
  Bytes out;
  struct : TByteSink {
    Bytes* Out;
    bool Put(const std::uint8_t* b, std::size_t n) override {
      Out->insert(Out->end(), b, b + n);
      return true;
    }
  } collect;
  collect.Out = &out;
  EXPECT_EQ(EncodeLzss(input, collect, &raised), TEncodeResult::Stopped);
  EXPECT_TRUE(out.empty());
}

TEST(Lzss, FailingSinkIsReported) {
  struct : TByteSink {
    bool Put(const std::uint8_t*, std::size_t) override { return false; }
  } failing;
  EXPECT_EQ(EncodeLzss(Text(1000, 1), failing), TEncodeResult::WriteFailed);
  EXPECT_EQ(EncodeLzss(RandomBytes(1 << 20, 1), failing), TEncodeResult::WriteFailed);
}

TEST(Lzss, DecoderFollowsTheReadingRuleOnAnyStream) {
  // Every truncation of a real stream reads as a prefix of the input; the buffers are exact
  // copies, so the sanitizer sees any read past the end.
  Bytes input = Text(3000, 3);
  Bytes packed = CompressBuffer(input);
  for (std::size_t cut = 0; cut <= packed.size(); ++cut) {
    Bytes piece(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
    Bytes back;
    ASSERT_TRUE(DecompressBuffer(piece, back));
    ASSERT_LE(back.size(), input.size());
    ASSERT_TRUE(std::equal(back.begin(), back.end(), input.begin())) << "cut " << cut;
  }
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    Bytes noise = RandomBytes(rng() % 400, static_cast<unsigned>(round));
    if (round % 2)
      for (auto& b : noise)
        if (rng() % 3) b &= 0x0F;  // more matches, low positions
    Bytes back;
    ASSERT_TRUE(DecompressBuffer(noise, back));
    ASSERT_EQ(back, test::TReferenceLzss::Decode(noise)) << "round " << round;
  }
}

TEST(Lzss, DecoderStopsAtItsCap) {
  Bytes zeros(100000, 0);
  Bytes packed = CompressBuffer(zeros);
  Bytes back;
  EXPECT_FALSE(DecompressBuffer(packed, back, 99999));
  EXPECT_LE(back.size(), 99999u);
  EXPECT_TRUE(DecompressBuffer(packed, back, 100000));
  EXPECT_EQ(back, zeros);
  // A stream of nothing but 18-byte matches expands about eight and a half times.
  Bytes bomb(17 * 1000);
  for (std::size_t i = 0; i < bomb.size(); i += 17) {
    for (int k = 0; k < 8; ++k) bomb[i + 1 + 2 * k] = 0x0F;
  }
  EXPECT_FALSE(DecompressBuffer(bomb, back, 1 << 16));
  EXPECT_LE(back.size(), std::size_t{1} << 16);
}

TEST(Lzss, FilesRoundTripAndFailuresAreReported) {
  test::TTempDir dir;
  Bytes input = Text(200000, 5);
  test::WriteBytes(dir / "plain", input);
  TStopFlag flag{0};
  bool stopped = true;
  ASSERT_TRUE(CompressFile(dir / "plain", dir / "packed", flag, &stopped));
  EXPECT_FALSE(stopped);
  EXPECT_EQ(test::ReadBytes(dir / "packed"), CompressBuffer(input));
  ASSERT_TRUE(DecompressFile(dir / "packed", dir / "back"));
  EXPECT_EQ(test::ReadBytes(dir / "back"), input);

  EXPECT_FALSE(CompressFile(dir / "missing", dir / "out", flag));
  EXPECT_FALSE(CompressFile(dir / "plain", dir / "no/such/dir", flag));
  std::filesystem::create_directory(dir / "taken");
  EXPECT_FALSE(CompressFile(dir / "plain", dir / "taken", flag));
  EXPECT_FALSE(DecompressFile(dir / "packed", dir / "taken"));
  EXPECT_FALSE(DecompressFile(dir / "missing", dir / "out"));
  EXPECT_FALSE(test::ReadBytes(dir / "plain").empty());

  TStopFlag raised{1};
  EXPECT_TRUE(CompressFile(dir / "plain", dir / "cut", raised, &stopped));
  EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace kestrix
