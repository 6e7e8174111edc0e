// Fuzz target of the viewer's readers of untrusted blocks: the first byte chooses the RTF reader
// (odd) or the DIB decoder (even); the rest is the block. Neither may read outside it.
#include <QGuiApplication>
#include <QImage>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "window/DibDecoder.h"
#include "window/RtfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "viewer_fuzz";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  if (size == 0) return 0;
  if (data[0] & 1) {
    QTextDocument document;
    kestrix::LoadRtf(document, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  } else {
    const QImage image = kestrix::DibToBitmap(std::span<const std::uint8_t>(data + 1, size - 1));
    if (!image.isNull() &&
        std::uint64_t(image.width()) * std::uint64_t(image.height()) > (1u << 26))
      std::abort();
  }
  return 0;
}
