// Encoding and decoding speed of the LZSS codec on 8 MiB of random bytes, English text and zeros.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/Lzss.h"
#include "archive/LzssReference.h"
#include "base/FileIo.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t InputSize = 8 << 20;

Bytes RandomInput() {
  std::mt19937_64 rng(1);
  Bytes out(InputSize);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

Bytes ZeroInput() { return Bytes(InputSize, 0); }

// The license texts of the system, in byte order of their paths as a shell glob gives them with
// LC_ALL=C: /usr/share/common-licenses/*, then /usr/share/doc/*/copyright.
Bytes TextInput() {
  namespace fs = std::filesystem;
  std::vector<std::string> licenses, copyrights;
  std::error_code ec;
  for (const auto& item : fs::directory_iterator("/usr/share/common-licenses", ec)) {
    licenses.push_back(item.path().string());
  }
  for (const auto& item : fs::directory_iterator("/usr/share/doc", ec)) {
    copyrights.push_back(item.path().string() + "/copyright");
  }
  std::sort(licenses.begin(), licenses.end());
  std::sort(copyrights.begin(), copyrights.end());
  licenses.insert(licenses.end(), copyrights.begin(), copyrights.end());
  Bytes out;
  for (const auto& path : licenses) {
    if (auto bytes = kestrix::ReadWholeFile(path))
      out.insert(out.end(), bytes->begin(), bytes->end());
    if (out.size() >= InputSize) break;
  }
  out.resize(std::min(out.size(), InputSize));
  return out;
}

const Bytes& Input(int kind) {
  static const Bytes inputs[] = {RandomInput(), TextInput(), ZeroInput()};
  return inputs[kind];
}

// Keeps the compressed stream in one buffer that is reused between runs.
class TBufferSink : public kestrix::TByteSink {
 public:
  bool Put(const std::uint8_t* bytes, std::size_t count) override {
    if (used_ + count > buffer_.size()) buffer_.resize(std::max(buffer_.size() * 2, used_ + count));
    std::copy(bytes, bytes + count, buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += count;
    return true;
  }
  void Reset() { used_ = 0; }
  std::size_t Used() const { return used_; }

 private:
  Bytes buffer_;
  std::size_t used_ = 0;
};

void Encode(benchmark::State& state) {
  const Bytes& input = Input(static_cast<int>(state.range(0)));
  TBufferSink sink;
  for (auto _ : state) {
    sink.Reset();
    kestrix::EncodeLzss(input, sink);
    benchmark::DoNotOptimize(sink.Used());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["ratio"] = static_cast<double>(sink.Used()) / static_cast<double>(input.size());
}

// The same stream made by the plain transcription that the tests hold the encoder against: the
// yardstick for the encoder's speed on this machine at this moment.
void EncodePlain(benchmark::State& state) {
  const Bytes& input = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(kestrix::test::TReferenceLzss::Encode(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void Decode(benchmark::State& state) {
  const Bytes& input = Input(static_cast<int>(state.range(0)));
  const Bytes packed = kestrix::CompressBuffer(input);
  Bytes output;
  for (auto _ : state) {
    kestrix::DecompressBuffer(packed, output);
    benchmark::DoNotOptimize(output.data());
  }
  if (output != input) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// 0 random, 1 text, 2 zeros; throughput is in bytes of the uncompressed input.
BENCHMARK(Encode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodePlain)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
