#include "store/ClipEdit.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "store/Banks.h"
#include "store/ClipDescription.h"
#include "base/FieldText.h"
#include "base/FileIo.h"
#include "store/Shared.h"

namespace kestrix {

namespace {

std::uint32_t Le32(const std::uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t InfoHeaderSize = 40;

// Where the pixels of a packed bitmap begin, counted from the start of the bitmap: its header,
// the three colour masks of a bit-field bitmap with the short header, and the colour table
// (the colours-used count, else 2^bits for 8 bits or fewer).
std::uint64_t PixelOffsetInDib(const std::uint8_t* dib, std::size_t size) {
  if (size < InfoHeaderSize) return InfoHeaderSize;
  const std::uint32_t headerSize = Le32(dib);
  const std::uint16_t bits = static_cast<std::uint16_t>(dib[14] | dib[15] << 8);
  const std::uint32_t compression = Le32(dib + 16);
  const std::uint32_t colorsUsed = Le32(dib + 32);
  std::uint64_t colors = colorsUsed != 0 ? colorsUsed : bits <= 8 ? (1ull << bits) : 0;
  std::uint64_t offset = std::max<std::uint32_t>(headerSize, InfoHeaderSize) + 4 * colors;
  if (headerSize == InfoHeaderSize && compression == BI_BITFIELDS) offset += 12;
  return offset;
}

const char RtfTemplate[] =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl {\\f0\\fnil\\fcharset204{\\*\\fname "
    "Times New Roman;}Times New Roman Cyr;}}\r\n"
    "\\uc1\\pard\\ulnone\\f0\\fs20\\par\r\n"
    "}\r\n";

std::vector<std::uint8_t> WhitePicture() {
  constexpr std::uint32_t Side = 16, ImageSize = Side * Side * 3, PixelOffset = 54;
  std::vector<std::uint8_t> file = {'B', 'M'};
  PutLe32(file, PixelOffset + ImageSize);
  PutLe16(file, 0);
  PutLe16(file, 0);
  PutLe32(file, PixelOffset);
  PutLe32(file, InfoHeaderSize);
  PutLe32(file, Side);
  PutLe32(file, Side);  // positive: bottom-up
  PutLe16(file, 1);
  PutLe16(file, 24);
  PutLe32(file, 0);  // no compression
  PutLe32(file, ImageSize);
  PutLe32(file, 3780);  // 96 dpi
  PutLe32(file, 3780);
  PutLe32(file, 0);
  PutLe32(file, 0);
  file.resize(PixelOffset + ImageSize, 255);
  return file;
}

std::vector<std::uint8_t> BytesOf(const THandle& block, std::size_t count) {
  return std::vector<std::uint8_t>(block.Data(), block.Data() + count);
}

}  // namespace

std::string EditFileName(std::uint8_t type) {
  switch (type) {
    case ctText: return "tmp.txt";
    case ctGraphics: return "tmp.bmp";
    case ctRTF: return "tmp.rtf";
    default: return {};
  }
}

std::vector<std::uint8_t> BitmapFileHeader(const std::uint8_t* dib, std::size_t size) {
  const std::uint64_t fileSize = static_cast<std::uint64_t>(size) + BitmapFileHeaderSize;
  // A header that claims more than the file holds would send readers past its end.
  const std::uint64_t offset =
      std::min(BitmapFileHeaderSize + PixelOffsetInDib(dib, size), fileSize);
  std::vector<std::uint8_t> header = {'B', 'M'};
  PutLe32(header, static_cast<std::uint32_t>(fileSize));
  PutLe16(header, 0);
  PutLe16(header, 0);
  PutLe32(header, static_cast<std::uint32_t>(offset));
  return header;
}

std::vector<std::uint8_t> EditTemplate(std::uint8_t type) {
  switch (type) {
    case ctRTF: return std::vector<std::uint8_t>(RtfTemplate, RtfTemplate + sizeof RtfTemplate - 1);
    case ctGraphics: return WhitePicture();
    default: return {};
  }
}

std::vector<std::uint8_t> EditFileContents(std::uint8_t type, const TClipContents& contents) {
  switch (type) {
    case ctText:
      if (contents.TextData) {
        const auto& bytes = contents.TextData.Bytes();
        return BytesOf(contents.TextData, std::find(bytes.begin(), bytes.end(), 0) - bytes.begin());
      }
      break;
    case ctGraphics:
      if (contents.PictureData) {
        auto file = BitmapFileHeader(contents.PictureData.Data(), contents.PictureData.Size());
        const auto& dib = contents.PictureData.Bytes();
        file.insert(file.end(), dib.begin(), dib.end());
        return file;
      }
      break;
    case ctRTF:
      if (contents.RtfData) return contents.RtfData.Bytes();
      break;
    default: break;
  }
  return EditTemplate(type);
}

TEditImportResult ImportEditedFile(const std::string& editFile, std::uint8_t type,
                                   const std::string& clipFilePath, TClipSlot& slot,
                                   int* writeError) {
  TReadFile file;
  if (!file.Open(editFile) || file.Size() > MaxEditFileSize) return TEditImportResult::CannotOpen;
  const std::uint64_t length = file.Size();
  // A picture loses its bitmap file header; a file too short to have one gives no pixels.
  const std::uint64_t skipped =
      type == ctGraphics ? std::min<std::uint64_t>(length, BitmapFileHeaderSize) : 0;
  THandle block;
  try {
    block = THandle::Alloc(length - skipped + 1);  // zero-filled: the last byte stays 0
  } catch (const std::bad_alloc&) {
    return TEditImportResult::CannotOpen;
  }
  if (!file.Seek(skipped) || !file.ReadExact(block.Data(), block.Size() - 1))
    return TEditImportResult::CannotOpen;
  const std::int64_t modified = file.ModifiedTime();
  file.Close();

  const std::string_view data(reinterpret_cast<const char*>(block.Data()), block.Size());
  std::string description = type == ctText       ? TextPreview(data)
                            : type == ctGraphics ? PictureDescription(data)
                                                 : EditedRtfDescription;

  TClipFileHeader header{};
  std::memcpy(header.Signature, ClipSignature, sizeof ClipSignature);
  header.ClipType = type;
  SetFieldText(header.Origin, ModifiedOrigin);
  SetFieldText(header.Description, description);
  header.FormatCount = 1;

  std::vector<std::uint8_t> blockHead;
  if (type == ctRTF) {
    PutLe32(blockHead, FirstRegisteredFormat + 1);
    blockHead.push_back(static_cast<std::uint8_t>(sizeof RtfFormatName - 1));
    blockHead.insert(blockHead.end(), RtfFormatName, RtfFormatName + sizeof RtfFormatName - 1);
  } else {
    PutLe32(blockHead, type == ctGraphics ? CF_DIB : CF_TEXT);
  }
  PutLe32(blockHead, static_cast<std::uint32_t>(block.Size()));

  TAtomicFile clipFile(clipFilePath);
  if (!clipFile.IsOpen() || !clipFile.Write(&header, sizeof header) ||
      !clipFile.Write(blockHead.data(), blockHead.size()) ||
      !clipFile.Write(block.Data(), block.Size()) || !clipFile.Commit()) {
    if (writeError) *writeError = clipFile.Error();
    return TEditImportResult::WriteFailed;
  }

  slot = TClipSlot();
  slot.ClipType = type;
  slot.Date = FileTimeToDateTime(modified);
  SetFieldText(slot.Origin, ModifiedOrigin);
  SetFieldText(slot.Description, FieldText(header.Description));
  // The clipboard file's own size, as the grid shows it after the next start too.
  const std::uint64_t written = sizeof header + blockHead.size() + block.Size();
  slot.Size = static_cast<std::int32_t>(std::min<std::uint64_t>(written, INT32_MAX));
  slot.FormatCount = header.FormatCount;
  // The contents are read back from the new file when next shown.
  slot.Stamp = StampOf(clipFilePath);
  return TEditImportResult::Imported;
}

std::string ImportErrorText(TEditImportResult result, const std::string& clipFilePath,
                            int writeError) {
  switch (result) {
    case TEditImportResult::CannotOpen: return CannotOpenEditFileText;
    case TEditImportResult::WriteFailed:
      return "Cannot write the clipboard file " + clipFilePath +
             (writeError ? ": " + ErrorText(writeError) : std::string());
    case TEditImportResult::Imported: break;
  }
  return {};
}

}  // namespace kestrix
