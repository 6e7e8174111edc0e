#include "store/ClipFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "store/Banks.h"
#include "base/FieldText.h"

namespace kestrix {

bool HasBankSignature(const void* first13Bytes) {
  return std::memcmp(first13Bytes, BankSignature, BankSignatureSize) == 0;
}

bool HasClipSignature(const void* first18Bytes) {
  return std::memcmp(first18Bytes, ClipSignature, sizeof ClipSignature) == 0;
}

TContentKind ClassifyFormat(std::uint32_t id, const std::string& name) {
  if (id == CF_TEXT) return TContentKind::Text;
  if (id == CF_DIB) return TContentKind::Picture;
  if (id >= FirstRegisteredFormat) {
    if (name == HtmlFormatName) return TContentKind::Html;
    if (name == RtfFormatName) return TContentKind::Rtf;
  }
  return TContentKind::None;
}

bool ReadFormatBlockInfo(TReadFile& file, TFormatBlockInfo& info) {
  std::uint8_t id[4];
  if (!file.ReadExact(id, 4)) return false;
  info.Id = id[0] | id[1] << 8 | id[2] << 16 | static_cast<std::uint32_t>(id[3]) << 24;
  info.Name.clear();
  if (info.Id >= FirstRegisteredFormat) {
    std::uint8_t length;
    if (!file.ReadExact(&length, 1)) return false;
    info.Name.resize(length);
    if (!file.ReadExact(info.Name.data(), length)) return false;
  }
  std::uint8_t size[4];
  if (!file.ReadExact(size, 4)) return false;
  info.DataSize =
      size[0] | size[1] << 8 | size[2] << 16 | static_cast<std::uint32_t>(size[3]) << 24;
  return info.DataSize <= file.Remaining();
}

std::size_t TClipContents::Bytes() const {
  return TextData.Size() + PictureData.Size() + HtmlData.Size() + RtfData.Size();
}

namespace {

// Blocks are read a piece at a time, so that a reading told to stop does so soon.
constexpr std::size_t ReadPiece = std::size_t{1} << 20;

bool Cancelled(const TContentsLimit& limit) {
  return limit.Cancel && limit.Cancel->load(std::memory_order_relaxed);
}

// Reads the first `keep` bytes of a block of `size` bytes into a new block and skips the rest;
// a cut text ends on a character boundary, never between a CR and its LF, with a zero after it.
// None when the file fails or the reading is cancelled.
THandle ReadBlock(TReadFile& file, std::uint32_t size, std::uint64_t keep,
                  const TContentsLimit& limit) {
  const bool cut = keep < size;
  // A cut block has room for one byte more, which tells where the cut may fall.
  const std::uint64_t read = cut ? keep + 1 : size;
  THandle block = THandle::Alloc(read);
  if (!block) return THandle();
  for (std::uint64_t done = 0; done < read;) {
    if (Cancelled(limit)) return THandle();
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(ReadPiece, read - done));
    if (!file.ReadExact(block.Data() + done, piece)) return THandle();
    done += piece;
  }
  if (cut) {
    if (!file.Skip(size - read)) return THandle();
    const std::string_view text(reinterpret_cast<const char*>(block.Data()), read);
    std::size_t whole = CutOnCharBoundary(text, keep).size();
    if (whole > 0 && text[whole - 1] == '\r' && text[whole] == '\n') --whole;
    std::fill(block.Data() + whole, block.Data() + block.Size(), 0);
  }
  return block;
}

}  // namespace

TClipContents ReadClipContents(TReadFile& file, std::uint8_t clipType, std::int32_t formatCount,
                               const TContentsLimit& limit) {
  TClipContents contents;
  if (clipType == ctData || file.Size() > MaxClipFileSize) return contents;
  TFormatBlockInfo info;
  for (std::int32_t i = 0; i < formatCount; ++i) {
    if (Cancelled(limit) || !ReadFormatBlockInfo(file, info)) break;
    THandle* target = nullptr;
    std::uint32_t* cut = nullptr;
    const TContentKind kind = ClassifyFormat(info.Id, info.Name);
    switch (kind) {
      case TContentKind::Text: target = &contents.TextData, cut = &contents.Cut.Text; break;
      case TContentKind::Picture:
        target = &contents.PictureData, cut = &contents.Cut.Picture;
        break;
      case TContentKind::Html: target = &contents.HtmlData, cut = &contents.Cut.Html; break;
      case TContentKind::Rtf: target = &contents.RtfData, cut = &contents.Cut.Rtf; break;
      case TContentKind::None: break;
    }
    if (!target) {
      if (!file.Skip(info.DataSize)) break;
      continue;
    }
    // A later block of the same kind takes the place of this one: its room is free again.
    const std::uint64_t others = contents.Bytes() - target->Size();
    const std::uint64_t room = limit.Bytes > others ? limit.Bytes - others : 0;
    // ReadFormatBlockInfo has checked the size against what the file holds.
    std::uint64_t keep = std::min<std::uint64_t>(
        info.DataSize, kind == TContentKind::Text ? std::min(room, limit.TextBytes) : room);
    // The zero that ends a text is no part of it: a block over by that byte alone stays whole.
    if (kind != TContentKind::Picture && keep + 1 == info.DataSize) keep = info.DataSize;
    if (keep < info.DataSize && kind == TContentKind::Picture) {
      if (!file.Skip(info.DataSize)) break;
      *target = THandle();
      *cut = info.DataSize;
      continue;
    }
    THandle block = ReadBlock(file, info.DataSize, keep, limit);
    if (!block) break;
    *target = std::move(block);
    *cut = keep < info.DataSize ? info.DataSize : 0;
  }
  return contents;
}

bool OpenClipFile(const std::string& path, TReadFile& file, TClipFileHeader& header) {
  if (!file.Open(path)) return false;
  // A file too short for the header is not a clipboard file.
  return file.ReadExact(&header, sizeof header) && HasClipSignature(header.Signature);
}

bool ReadClipHeader(TReadFile& file, TClipSlot& slot) {
  slot = TClipSlot();
  slot.Stamp = file.Stamp();
  TClipFileHeader header;
  // A file too short for the header is not a clipboard file.
  if (!file.Seek(0) || !file.ReadExact(&header, sizeof header) ||
      !HasClipSignature(header.Signature))
    return false;
  slot.ClipType = header.ClipType;
  slot.Date = FileTimeToDateTime(file.ModifiedTime());
  SetFieldText(slot.Origin, FieldText(header.Origin));
  SetFieldText(slot.Description, FieldText(header.Description));
  slot.Size = file.Size() > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(file.Size());
  slot.FormatCount = header.FormatCount;
  return true;
}

bool LoadClipSlot(const std::string& path, TClipSlot& slot) {
  TReadFile file;
  if (file.Open(path)) return ReadClipHeader(file, slot);
  slot = TClipSlot();
  slot.Stamp = StampOf(path);
  return false;
}

std::vector<TFormatBlockInfo> ListClipFormats(const std::string& path) {
  std::vector<TFormatBlockInfo> blocks;
  TReadFile file;
  TClipFileHeader header;
  if (!OpenClipFile(path, file, header)) return blocks;
  TFormatBlockInfo info;
  for (std::int32_t i = 0; i < header.FormatCount; ++i) {
    if (!ReadFormatBlockInfo(file, info) || !file.Skip(info.DataSize)) break;
    blocks.push_back(info);
  }
  return blocks;
}

}  // namespace kestrix
