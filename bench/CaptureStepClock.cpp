// Seconds that each step a capture of a PNG cannot do without takes on this machine (the median
// of a few runs), to set a capture's whole time beside: the PNG's bytes taken from a pipe that
// another process fills, the one decode of its DIB, the clipboard file (both blocks) written to
// its temporary file, and made durable (fsync, rename, fsync of the folder); and apart, the part of
// the decode no decoder can skip, one inflate of the pixels into memory already in hand:
//   capture_step_clock FILE.png FOLDER [runs]
// prints "pipe S decode S write S durable S sum S cpu-decode S inflate S cpu-inflate S"; the cpu
// figures are the thread's own seconds, which a busy machine does not stretch. FOLDER should be
// on the disk the bank lives on (the benches use $TMPDIR).
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/FileIo.h"
#include "platform/linux/PngToDib.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The bytes as a capture gets them: a child writes them into a pipe of 1 MiB, read a piece at a
// time into room made ahead.
bool ThroughPipe(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& out) {
  int ends[2];
  if (::pipe(ends) != 0) return false;
  ::fcntl(ends[0], F_SETPIPE_SZ, 1 << 20);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t put = ::write(ends[1], bytes.data() + at, bytes.size() - at);
      if (put <= 0) ::_exit(1);
      at += static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  out.clear();
  out.reserve(64u << 20);
  std::vector<std::uint8_t> piece(1 << 20);
  for (;;) {
    const ssize_t got = ::read(ends[0], piece.data(), piece.size());
    if (got <= 0) break;
    out.insert(out.end(), piece.data(), piece.data() + got);
  }
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return out.size() == bytes.size();
}

// The pixels' compressed bytes: the IDAT chunks' data, joined.
std::vector<std::uint8_t> PixelStream(const std::vector<std::uint8_t>& png) {
  std::vector<std::uint8_t> stream;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                               std::size_t{png[at + 2]} << 8 | png[at + 3];
    if (length > png.size() - at - 12) break;
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
      stream.insert(stream.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    at += length + 12;
  }
  return stream;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const auto png = kestrix::ReadWholeFile(argv[1]);
  if (!png) return 1;
  const std::string folder = std::string(argv[2]) + "/";
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::vector<double> pipe, decode, decodeCpu, write, durable;
  for (int i = 0; i < runs; ++i) {
    std::vector<std::uint8_t> read;
    auto start = Clock::now();
    if (!ThroughPipe(*png, read)) return 1;
    pipe.push_back(Seconds(start));

    start = Clock::now();
    const double cpu = CpuSeconds();
    const kestrix::TPngDib made = kestrix::DibFromPng(read);
    decode.push_back(Seconds(start));
    decodeCpu.push_back(CpuSeconds() - cpu);
    if (!made.Dib) return 1;

    kestrix::TAtomicFile file(folder + "steps.000");
    start = Clock::now();
    std::vector<std::uint8_t> head(540 + 8, 0);
    bool written = file.Write(head.data(), head.size()) &&
                   file.Write(made.Dib.Data(), made.Dib.Size()) && file.Write(head.data(), 12) &&
                   file.Write(read.data(), read.size());
    write.push_back(Seconds(start));
    start = Clock::now();
    written = written && file.Commit();
    durable.push_back(Seconds(start));
    if (!written) return 1;
  }
  kestrix::RemoveFile(folder + "steps.000");

  const std::vector<std::uint8_t> stream = PixelStream(*png);
  std::vector<std::uint8_t> pixels(std::size_t{256} << 20);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  std::vector<double> inflate, inflateCpu;
  for (int i = 0; i < runs && decompressor; ++i) {
    std::size_t made = 0;
    const auto start = Clock::now();
    const double cpu = CpuSeconds();
    if (libdeflate_zlib_decompress(decompressor, stream.data(), stream.size(), pixels.data(),
                                   pixels.size(), &made) != LIBDEFLATE_SUCCESS)
      return 1;
    inflate.push_back(Seconds(start));
    inflateCpu.push_back(CpuSeconds() - cpu);
  }
  libdeflate_free_decompressor(decompressor);
  if (inflate.empty()) return 1;
  const double sum = Median(pipe) + Median(decode) + Median(write) + Median(durable);
  std::printf(
      "pipe %.3f decode %.3f write %.3f durable %.3f sum %.3f cpu-decode %.3f inflate %.3f "
      "cpu-inflate %.3f\n",
      Median(pipe), Median(decode), Median(write), Median(durable), sum, Median(decodeCpu),
      Median(inflate), Median(inflateCpu));
  return 0;
}
