#pragma once
// Pictures as the bytes of an image file, for the Qt tests.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace kestrix::test {

// `image` saved in `format` ("PNG", "JPEG", "BMP") to memory.
inline QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

}  // namespace kestrix::test
