// Seconds that one decode of a PNG file takes (the median of a few): the toolkit's decoder, and
// the decoder that makes a captured PNG's DIB:
//   png_decode_clock FILE [runs]
// prints "toolkit SECONDS ours SECONDS".
#include <QByteArray>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/linux/PngToDib.h"

namespace {

double Median(int runs, const std::function<bool()>& decode) {
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!decode()) return -1;
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  QFile file(argv[1]);
  if (!file.open(QIODevice::ReadOnly)) return 1;
  const QByteArray bytes = file.readAll();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const double toolkit = Median(runs, [&] { return !QImage::fromData(bytes).isNull(); });
  const double ours = Median(runs, [&] {
    return bool(kestrix::DibFromPng({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                     static_cast<std::size_t>(bytes.size())})
                    .Dib);
  });
  std::printf("toolkit %.3f ours %.3f\n", toolkit, ours);
  return toolkit < 0 ? 1 : 0;
}
