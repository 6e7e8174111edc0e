#pragma once
// Copies whose plain text a capture makes or leaves out, as other programs offer them, and what a
// capture stores of each: the same on every route (our X11 reader, data-control, the toolkit's
// clipboard). A copy of one type is offered by xclip or wl-copy, the others by the test owners
// (selection_server, data_control_offer).
#include <QBuffer>
#include <QImage>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/FieldText.h"
#include "platform/ClipTransfer.h"
#include "platform/HtmlFormat.h"
#include "store/BankFormat.h"
#include "store/ClipFile.h"

namespace kestrix::test {

struct TOfferedBytes {
  std::string Type;
  std::string Bytes;
};

// A clipboard file as these tests compare it: blocks by number ("1") or registered name.
struct TStoredCopy {
  int ClipType = -1;
  std::string Description;
  std::vector<std::pair<std::string, std::string>> Blocks;
  bool operator==(const TStoredCopy&) const = default;
};

inline void PrintTo(const TStoredCopy& copy, std::ostream* out) {
  *out << "type " << copy.ClipType << ", \"" << copy.Description << "\", {";
  for (const auto& [format, bytes] : copy.Blocks)
    *out << " " << format << ": " << (format == "8" ? "(picture)" : '"' + bytes + '"');
  *out << " }";
}

// What `path` holds; a picture's block is not compared (its decoding is tested elsewhere), and
// the description it gives is written "(the picture's size)" when it is the DIB's own.
inline TStoredCopy ReadStoredCopy(const std::string& path) {
  TStoredCopy copy;
  TReadFile file;
  TClipFileHeader header;
  if (!OpenClipFile(path, file, header)) return copy;
  copy.ClipType = header.ClipType;
  copy.Description = FieldText(header.Description);
  std::vector<TStoredFormat> formats;
  ReadStoredFormats(path, formats);
  for (const TStoredFormat& f : formats) {
    std::string bytes(f.Data.Bytes().begin(), f.Data.Bytes().end());
    if (f.Id == CF_DIB) {
      if (!copy.Description.empty() && copy.Description == PictureDescription(bytes))
        copy.Description = "(the picture's size)";
      bytes.clear();
    }
    copy.Blocks.emplace_back(f.Id >= FirstRegisteredFormat ? f.Name : std::to_string(f.Id),
                             std::move(bytes));
  }
  return copy;
}

struct THtmlCopy {
  std::string Name;
  std::vector<TOfferedBytes> Offer;  // in the owner's order
  TStoredCopy Stored;
};

inline std::string SmallPng() {
  QImage image(5, 3, QImage::Format_RGB32);
  image.fill(qRgb(10, 200, 30));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

inline std::vector<THtmlCopy> HtmlCopies() {
  const std::string page = "<p>from <b>wl-copy</b> html</p>";
  const std::string picturePage =
      "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
      "<img src=\"https://example.org/picture.png\" alt=\"\">";
  const std::string png = SmallPng();
  return {
      {"HTML alone: the page's text as its plain text",
       {{"text/html", page}},
       {ctHTML,
        "from wl-copy html",
        {{"1", std::string("from wl-copy html") + '\0'}, {HtmlFormatName, MakeHtmlFormat(page)}}}},
      {"a copied picture: its <img> and the picture, known by the picture",
       {{"text/html", picturePage}, {"image/png", png}},
       {ctHTML,
        "(the picture's size)",
        {{HtmlFormatName, MakeHtmlFormat(picturePage)}, {"8", ""}, {"PNG", png}}}},
      {"a text view's copy: the address of its buffer left out",
       {{"GTK_TEXT_BUFFER_CONTENTS", std::string("\x10\x32\x7f\x55\x00\x00\x00\x00", 8)},
        {"text/plain;charset=utf-8", "words"}},
       {ctText, "words", {{"1", std::string("words") + '\0'}}}},
  };
}

}  // namespace kestrix::test
