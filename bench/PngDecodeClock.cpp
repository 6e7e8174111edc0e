// Seconds that one decode of a PNG file takes with the toolkit's decoder (the median of a few),
// the allowance a capture of that picture gets on top of reading it:
//   png_decode_clock FILE [runs]
#include <QByteArray>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  QFile file(argv[1]);
  if (!file.open(QIODevice::ReadOnly)) return 1;
  const QByteArray bytes = file.readAll();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const QImage image = QImage::fromData(bytes);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (image.isNull()) return 1;
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.3f\n", seconds[seconds.size() / 2]);
  return 0;
}
