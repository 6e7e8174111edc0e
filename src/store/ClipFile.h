#pragma once
// Reading clipboard files: the 540-byte header, then format blocks back to back. Every count and
// size is checked against the bytes the file really holds.
#include <cstdint>
#include <string>
#include <vector>

#include "store/BankFormat.h"
#include "base/FileIo.h"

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

// Reads up to `formatCount` blocks from `file` (positioned after the header) into the slot's
// four handles, starting from none. A block that does not fit in the file ends the reading:
// the blocks before it are kept.
void ReadClipContents(TReadFile& file, TClipSlot& slot, std::int32_t formatCount);

// Opens a clipboard file and checks it: true with the header read when it is one.
bool OpenClipFile(const std::string& path, TReadFile& file, TClipFileHeader& header);

// Fills `slot` from the clipboard file at `path` (size, type, date, texts, contents). The slot's
// old blocks are dropped. False, with the slot left empty, when the file is not a clipboard file.
bool LoadClipSlot(const std::string& path, TClipSlot& slot);

// Every format block of a clipboard file, in file order, as far as the file holds them.
std::vector<TFormatBlockInfo> ListClipFormats(const std::string& path);

}  // namespace kestrix
