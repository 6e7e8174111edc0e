// Exporting 100 banks of about 1 MB each (ten clipboard files of 100 KB of words), as the
// window's export does it, with the progress dialog's view of it: every 100 ms the bytes
// compressed so far are read, as the dialog's timer reads them.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/Archive.h"
#include "store/Shared.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace {

using namespace kestrix;

constexpr int BankCount = 100;
constexpr std::size_t ClipSize = 100 * 1000;

std::vector<std::uint8_t> Words(std::mt19937& rng) {
  static const char* const words[] = {"bank",    "clipboard", "archive", "export", "the",
                                      "of",      "a",         "window",  "text",   "picture",
                                      "Kestrix", "copy",      "paste"};
  std::string text;
  while (text.size() < ClipSize) {
    text += words[rng() % std::size(words)];
    text += rng() % 9 ? ' ' : '\n';
  }
  return {text.begin(), text.end()};
}

void ExportHundredBanks(benchmark::State& state) {
  test::TTempDir dir;
  std::mt19937 rng(3);
  std::vector<TExportBank> banks;
  for (int b = 0; b < BankCount; ++b) {
    const std::string name = "Bank " + std::to_string(b);
    test::WriteBank(dir.Path(), name);
    for (int c = 0; c < MaxClips; ++c) {
      test::WriteClip(dir / (name + ClipFileSuffix(c)), ctText, "words",
                      {{CF_TEXT, "", Words(rng)}});
    }
    banks.push_back({dir.Path(), name});
  }
  std::set<std::uint64_t> seen;
  int samples = 0;
  for (auto _ : state) {
    TStopFlag stopFlag{0};
    TArchiveProgress progress;
    std::atomic<bool> done{false};
    std::thread dialog([&] {
      while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (progress.Total > 0) seen.insert(progress.Done * 1000 / progress.Total);
        ++samples;
      }
    });
    const bool ok = WriteArchive(
        banks, dir / "all.ckb", stopFlag, [] { return false; }, &progress);
    done = true;
    dialog.join();
    if (!ok) state.SkipWithError("export failed");
  }
  state.counters["samples"] = samples;
  state.counters["bar_positions"] = static_cast<double>(seen.size());
  state.counters["archive_MB"] =
      static_cast<double>(std::filesystem::file_size(dir / "all.ckb")) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * BankCount * MaxClips *
                          static_cast<std::int64_t>(ClipSize));
}

BENCHMARK(ExportHundredBanks)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
