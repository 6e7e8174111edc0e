#pragma once
// Pictures as the bytes of an image file, for the Qt tests.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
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

// `png` with a private ancillary chunk of `size` bytes before its end: a PNG as large as needed
// that still decodes at once, and that no encoder would make again.
inline QByteArray WithPrivateChunk(const QByteArray& png, std::size_t size) {
  const qsizetype end = png.lastIndexOf("IEND");
  if (end < 4) return {};
  QByteArray chunk("keSt");
  for (std::size_t i = 0; i < size; ++i) chunk.append(static_cast<char>(i * 7 + i / 251));
  std::uint32_t crc = 0xFFFFFFFF;
  for (char byte : chunk) {
    crc ^= static_cast<std::uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  crc = ~crc;
  auto be32 = [](std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    return QByteArray(bytes, 4);
  };
  return png.left(end - 4) + be32(static_cast<std::uint32_t>(size)) + chunk + be32(crc) +
         png.mid(end - 4);
}

}  // namespace kestrix::test
