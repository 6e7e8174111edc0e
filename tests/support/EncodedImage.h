#pragma once
// Pictures as the bytes of an image file, for the Qt tests.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <string>

#include "platform/linux/ClipboardMapping.h"

namespace kestrix::test {

// The DIB the clipboard mapping makes of `image` at `bitsPerPixel`, as bytes.
inline std::string DibFromImage(const QImage& image, int bitsPerPixel) {
  const THandle block = DibBlockFromImage(image, bitsPerPixel);
  return block ? std::string(reinterpret_cast<const char*>(block.Data()), block.Size())
               : std::string();
}

// `image` saved in `format` ("PNG", "JPEG", "BMP") to memory.
inline QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

}  // namespace kestrix::test
