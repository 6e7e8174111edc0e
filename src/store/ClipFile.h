#pragma once
// Reading clipboard files: the 540-byte header, then format blocks back to back. Every count and
// size is checked against the bytes the file really holds.
#include <cstdint>
#include <string>
#include <vector>

#include "base/FileIo.h"
#include "base/MemoryBlock.h"
#include "store/BankFormat.h"

namespace kestrix {

struct TClipSlot;

// One format block as the file describes it.
struct TFormatBlockInfo {
  std::uint32_t Id = 0;
  std::string Name;  // registered formats only
  std::uint32_t DataSize = 0;
};

enum class TContentKind { None, Text, Picture, Html, Rtf };
// Which of the four contents kinds a block is loaded as, if any.
TContentKind ClassifyFormat(std::uint32_t id, const std::string& name);

// Reads the next block's description (id, name, size). False when the rest of the file cannot
// hold the description or the data it announces; the file position is then unspecified.
bool ReadFormatBlockInfo(TReadFile& file, TFormatBlockInfo& info);

// The blocks of a clipboard that the window shows, the last of each kind in the file; none where
// the file has none. Blocks are shared: a copy names the same memory.
struct TClipContents {
  THandle TextData, PictureData, HtmlData, RtfData;
  // The bytes of the four blocks together.
  std::size_t Bytes() const;
};

// A clipboard file states its sizes in 32 bits and is at most this long; a longer one (a link to
// something else, say) is damaged, and nothing of it is loaded.
inline constexpr std::uint64_t MaxClipFileSize = 0x7FFFFFFF;

// Reads up to `formatCount` blocks from `file` (positioned after the header). Nothing for a
// clipboard of other data (ctData). A block that does not fit in the file ends the reading: the
// blocks before it are kept.
TClipContents ReadClipContents(TReadFile& file, std::uint8_t clipType, std::int32_t formatCount);

// Reads the header of the open `file` into `slot`: size, type, date, texts, format count and the
// file's stamp; the file is left after the header. False when it is no clipboard file: the slot
// is then empty but for the stamp.
bool ReadClipHeader(TReadFile& file, TClipSlot& slot);

// Opens a clipboard file and checks it: true with the header read when it is one.
bool OpenClipFile(const std::string& path, TReadFile& file, TClipFileHeader& header);

// Fills `slot` from the header of the clipboard file at `path`: everything the tree and the grid
// show; the contents are read when first needed (TBanks::Contents). False, with the slot left
// empty, when the file is not a clipboard file or cannot be read; the slot's stamp then names
// whatever is at `path`, so that it is not read again until that changes.
bool LoadClipSlot(const std::string& path, TClipSlot& slot);

// Every format block of a clipboard file, in file order, as far as the file holds them.
std::vector<TFormatBlockInfo> ListClipFormats(const std::string& path);

}  // namespace kestrix
