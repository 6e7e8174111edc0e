#include "platform/ClipTransfer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "store/Banks.h"
#include "store/ClipFile.h"
#include "store/ClipWriteLock.h"
#include "base/FieldText.h"
#include "base/FileIo.h"

namespace kestrix {

namespace {

// Formats whose data is a handle of another kind, not a memory block.
bool IsSkippedFormat(std::uint32_t format) {
  return format == CF_BITMAP || format == CF_METAFILEPICT || format == CF_PALETTE;
}

// How much of a format kept on disk is read for the clipboard's description: far more than the
// preview of a text takes.
constexpr std::size_t DescriptionHead = 64 * 1024;

void PutLe32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

bool IsAddressInOwner(std::string_view type) {
  static constexpr std::string_view Addresses[] = {"GTK_TEXT_BUFFER_CONTENTS"};
  return std::find(std::begin(Addresses), std::end(Addresses), type) != std::end(Addresses);
}

bool IsStoredFormat(std::uint32_t format, const std::string& name) {
  if (format >= FirstRegisteredFormat)
    return !name.empty() && name != OwnOfferFormatName && !IsAddressInOwner(name);
  return !IsSkippedFormat(format);
}

std::string DamagedClipText(int number) {
  return "Clipboard " + std::to_string(number) + " could not be written whole and is damaged.";
}

std::string LeftOutText(const std::vector<std::string>& names) {
  std::string text = "Some formats could not be read: ";
  for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
  return text;
}

std::string WithReason(const std::string& text, int error) {
  return error ? text + ": " + ErrorText(error) : text;
}

namespace {

// A format block of a clipboard file being written: its bytes in memory, kept on disk by the
// capture, or still being made.
struct TBlockToWrite {
  std::uint32_t Format = 0;
  std::string Name;  // registered formats only
  THandle Data;
  std::shared_ptr<const TSpillBuffer> Spilled;
  TLaterBlock Later;
  std::uint64_t LaterAt = 0;  // where a later block's bytes go

  std::uint64_t Size() const {
    return Later ? Later.Size : Spilled ? Spilled->Size() : Data.Size();
  }
};

// Writes every block after the header's place, in order. A later block's place is kept and the
// blocks after it written meanwhile; its bytes come with WriteLaterBlocks.
bool WriteBlocks(TAtomicFile& file, std::vector<TBlockToWrite>& blocks) {
  const TClipFileHeader placeOfHeader{};
  bool written = file.Write(&placeOfHeader, sizeof placeOfHeader);
  std::uint64_t at = sizeof placeOfHeader;
  for (TBlockToWrite& block : blocks) {
    const std::uint64_t size = block.Size();
    std::string head;
    PutLe32(head, block.Format);
    if (block.Format >= FirstRegisteredFormat) {
      head.push_back(static_cast<char>(block.Name.size()));
      head += block.Name;
    }
    PutLe32(head, static_cast<std::uint32_t>(size));
    written = written && file.WriteAt(at, head.data(), head.size());
    at += head.size();
    if (block.Later) {
      block.LaterAt = at;
    } else if (block.Spilled) {
      std::uint64_t piecesAt = at;
      written = written && block.Spilled->ForEachPiece([&](std::span<const std::uint8_t> piece) {
        const bool put = file.WriteAt(piecesAt, piece.data(), piece.size());
        piecesAt += piece.size();
        return put;
      });
    } else {
      written = written && file.WriteAt(at, block.Data.Data(), block.Data.Size());
    }
    at += size;
  }
  return written;
}

// Waits for the later blocks and writes each into its place. One that came out of another size
// than its place, or as none, clears `fits`: the file must then be written again without the
// places kept.
bool WriteLaterBlocks(TAtomicFile& file, std::vector<TBlockToWrite>& blocks, bool& fits) {
  bool written = true;
  for (TBlockToWrite& block : blocks) {
    if (!block.Later) continue;
    block.Data = block.Later.Block.get();
    const bool same = block.Data && block.Data.Size() == block.Later.Size;
    block.Later = {};
    fits = fits && same;
    if (fits)
      written = written && file.WriteAt(block.LaterAt, block.Data.Data(), block.Data.Size());
  }
  return written;
}

}  // namespace

TCaptureResult CaptureClipboard(IClipboard& clipboard, const TBanks& banks, TBankItem& bank,
                                int number, std::string* bankRefusal, int* writeError) {
  const std::string path = banks.ClipFilePathByFileName(bank, number);
  const TClipWriteLock lock(path);
  if (!lock.Held()) return TCaptureResult::BeingChanged;
  if (!clipboard.Open()) return TCaptureResult::ClipboardUnavailable;
  const int count = clipboard.CountFormats();
  if (count <= 0) {
    clipboard.Close();
    return count < 0 ? TCaptureResult::ClipboardUnavailable : TCaptureResult::ClipboardEmpty;
  }
  // Other machines may write a shared bank's files too: the file is written under the bank's
  // lock, which they see.
  const TBankChangeLock shared(banks, bank);
  if (!shared.Held()) {
    clipboard.Close();
    if (bankRefusal) *bankRefusal = shared.RefusalText();
    return TCaptureResult::BeingChanged;
  }
  std::optional<TAtomicFile> file(std::in_place, path);
  if (!file->IsOpen()) {
    clipboard.Close();
    if (writeError) *writeError = file->Error();
    return TCaptureResult::WriteFailed;
  }

  std::vector<TBlockToWrite> blocks;
  std::uint32_t format = 0;
  for (int i = 0; i < count; ++i) {
    format = clipboard.EnumFormats(format);
    if (format == 0) break;
    std::string name;
    if (format >= FirstRegisteredFormat) name = clipboard.FormatName(format).substr(0, 254);
    if (!IsStoredFormat(format, name)) continue;
    TBlockToWrite block;
    block.Format = format;
    block.Name = std::move(name);
    // A format still being made keeps its place while the rest is written; one the capture kept
    // on disk is copied a piece at a time, never read whole.
    block.Later = clipboard.GetLater(format);
    if (!block.Later) block.Spilled = clipboard.GetSpilled(format);
    if (!block.Later && !block.Spilled) block.Data = clipboard.GetData(format);
    if (!block.Later && !block.Spilled && !block.Data) continue;
    blocks.push_back(std::move(block));
  }

  bool written = WriteBlocks(*file, blocks);
  bool fits = true;
  written = WriteLaterBlocks(*file, blocks, fits) && written;
  if (!fits) {
    // Written again from the start as the blocks came out; a block that came out as none is not
    // stored, as if it had never been offered.
    std::erase_if(blocks, [](const TBlockToWrite& block) { return !block.Data && !block.Spilled; });
    file.reset();
    file.emplace(path);
    written = file->IsOpen() && WriteBlocks(*file, blocks);
  }
  clipboard.Close();

  TClipFileHeader header{};
  std::memcpy(header.Signature, ClipSignature, sizeof ClipSignature);
  SetFieldText(header.Origin, ModifiedOrigin);
  header.FormatCount = static_cast<std::int32_t>(blocks.size());
  std::string description;
  std::string pictureDescription;
  std::uint8_t type = ctData;
  for (const TBlockToWrite& block : blocks) {
    // What the description is made from: the whole block, or the first part of one on disk.
    std::vector<std::uint8_t> head;
    if (block.Spilled && (block.Format == CF_TEXT || block.Format == CF_DIB)) {
      head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(block.Size(), DescriptionHead)));
      if (!block.Spilled->ReadAt(0, head.data(), head.size())) head.clear();
    }
    std::string_view bytes =
        block.Spilled
            ? std::string_view(reinterpret_cast<const char*>(head.data()), head.size())
            : std::string_view(reinterpret_cast<const char*>(block.Data.Data()), block.Data.Size());
    if (block.Format == CF_TEXT) {
      if (type != ctRTF && type != ctHTML) type = ctText;
      description = TextPreview(bytes);
    } else if (block.Format == CF_DIB) {
      pictureDescription = PictureDescription(bytes);
      if (type == ctData) {
        type = ctGraphics;
        description = pictureDescription;
      }
    } else if (block.Name == RtfFormatName) {
      if (type != ctHTML) type = ctRTF;
    } else if (block.Name == HtmlFormatName) {
      type = ctHTML;
    }
  }

  // A page whose text is empty (a copied picture, with its <img> as HTML) is known by its picture.
  if (description.empty()) description = pictureDescription;
  header.ClipType = type;
  SetFieldText(header.Description, description);
  written = written && file->WriteAt(0, &header, sizeof header);
  if (!written || !file->Commit()) {
    // A block kept on disk that cannot be read back fails without the file's knowing.
    if (writeError) *writeError = file->Error() ? file->Error() : EIO;
    if (!file->Damaged()) return TCaptureResult::WriteFailed;
    banks.ReloadClip(bank, number, path);  // the row shows the file as it is now
    return TCaptureResult::Damaged;
  }

  banks.ReloadClip(bank, number, path);
  return TCaptureResult::Captured;
}

TPutResult ReadStoredFormats(const std::string& clipFilePath, std::vector<TStoredFormat>& formats,
                             std::uint32_t leaveInFileFrom) {
  formats.clear();
  auto file = std::make_shared<TReadFile>();
  TClipFileHeader header;
  if (!file->Open(clipFilePath)) return TPutResult::NoFile;
  if (file->Size() > MaxClipFileSize) return TPutResult::Damaged;
  if (!file->ReadExact(&header, sizeof header) || !HasClipSignature(header.Signature) ||
      header.FormatCount <= 0)
    return TPutResult::NotAClipboard;
  TFormatBlockInfo info;
  for (std::int32_t i = 0; i < header.FormatCount; ++i) {
    // ReadFormatBlockInfo refuses a size that runs past the end, so nothing is allocated
    // beyond what the file holds.
    if (!ReadFormatBlockInfo(*file, info)) {
      formats.clear();
      return TPutResult::Damaged;
    }
    if (info.DataSize >= leaveInFileFrom) {
      formats.push_back({info.Id, info.Name, THandle(), {file, file->Position(), info.DataSize}});
      if (file->Skip(info.DataSize)) continue;
    } else {
      THandle data = THandle::Alloc(info.DataSize);
      if (data && file->ReadExact(data.Data(), info.DataSize)) {
        formats.push_back({info.Id, info.Name, std::move(data), {}});
        continue;
      }
    }
    formats.clear();
    return TPutResult::Damaged;
  }
  return TPutResult::Put;
}

bool WriteStoredFormats(const std::string& clipFilePath,
                        const std::vector<TStoredFormat>& formats) {
  TAtomicFile file(clipFilePath);
  if (!file.IsOpen()) return false;
  TClipFileHeader header{};
  std::memcpy(header.Signature, ClipSignature, sizeof ClipSignature);
  SetFieldText(header.Origin, ModifiedOrigin);
  header.FormatCount = static_cast<std::int32_t>(formats.size());
  bool written = file.Write(&header, sizeof header);
  for (const TStoredFormat& stored : formats) {
    std::string block;
    PutLe32(block, stored.Id);
    if (stored.Id >= FirstRegisteredFormat) {
      const std::string name = stored.Name.substr(0, 254);
      block.push_back(static_cast<char>(name.size()));
      block += name;
    }
    const std::uint32_t size =
        stored.InFile ? stored.InFile.Size() : static_cast<std::uint32_t>(stored.Data.Size());
    PutLe32(block, size);
    written = written && file.Write(block.data(), block.size());
    if (!stored.InFile) {
      written = written && file.Write(stored.Data.Data(), stored.Data.Size());
      continue;
    }
    // Copied a piece at a time; a block its file no longer holds whole fails the writing.
    std::vector<std::uint8_t> piece(std::min<std::uint32_t>(size, 1u << 20));
    for (std::uint64_t done = 0; written && done < size;) {
      const std::size_t got = stored.InFile.Read(done, piece.data(), piece.size());
      written = got > 0 && file.Write(piece.data(), got);
      done += got;
    }
  }
  return written && file.Commit();
}

TPutResult PutStoredFormats(IClipboard& clipboard, std::vector<TStoredFormat> formats,
                            bool markOurs) {
  if (!clipboard.Open()) return TPutResult::ClipboardUnavailable;
  clipboard.Empty();
  for (TStoredFormat& stored : formats) {
    std::uint32_t format = stored.Id;
    // Registered numbers differ from one session to the next; the name is what identifies them.
    if (format >= FirstRegisteredFormat) {
      // Clipboards stored before such types were left out may still hold them.
      if (IsAddressInOwner(stored.Name)) continue;
      format = clipboard.RegisterFormat(stored.Name);
    }
    if (format == 0) continue;
    if (stored.InFile)
      clipboard.SetDataInFile(format, std::move(stored.InFile));
    else
      clipboard.SetData(format, std::move(stored.Data));
  }
  if (const std::uint32_t mark = markOurs ? clipboard.RegisterFormat(OwnOfferFormatName) : 0)
    clipboard.SetData(mark, THandle::FromBytes("1", 1));
  clipboard.Close();
  return TPutResult::Put;
}

TPutResult PutClipboard(IClipboard& clipboard, const TBanks& banks, const TBankItem& bank,
                        int number, bool markOurs) {
  std::vector<TStoredFormat> formats;
  TPutResult read =
      ReadStoredFormats(banks.ClipFilePathByFileName(bank, number), formats, StreamedBlockSize);
  if (read != TPutResult::Put) return read;
  return PutStoredFormats(clipboard, std::move(formats), markOurs);
}

}  // namespace kestrix
