#pragma once
// Reading clipboard files: the 540-byte header, then format blocks back to back. Every count and
// size is checked against the bytes the file really holds.
#include <atomic>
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
  // For display a block may be kept only in part (a picture: left out): the size each such block
  // has in the file; 0 for one kept whole or absent.
  struct TCut {
    std::uint32_t Text = 0, Picture = 0, Html = 0, Rtf = 0;
  } Cut;
  // The bytes of the four blocks together.
  std::size_t Bytes() const;
  bool IsCut() const { return Cut.Text || Cut.Picture || Cut.Html || Cut.Rtf; }
};

// How much of a clipboard's blocks a reading keeps, and when it gives up.
struct TContentsLimit {
  // The bytes of the kept blocks together: a text, HTML or RTF block beyond it keeps its first
  // part, cut on a character boundary and ended by a zero; a picture beyond it is left out,
  // since part of one shows nothing useful.
  std::uint64_t Bytes = UINT64_MAX;
  // Set from another thread to stop the reading between two pieces; what was read is then of
  // no use.
  const std::atomic<bool>* Cancel = nullptr;
  // The most a text block keeps, within `Bytes`: the part a text page shows.
  std::uint64_t TextBytes = UINT64_MAX;
  // Whether blocks are kept whole whatever their size.
  bool Whole() const { return Bytes == UINT64_MAX && TextBytes == UINT64_MAX; }
};

// A clipboard file states its sizes in 32 bits and is at most this long; a longer one (a link to
// something else, say) is damaged, and nothing of it is loaded.
inline constexpr std::uint64_t MaxClipFileSize = 0x7FFFFFFF;

// Reads up to `formatCount` blocks from `file` (positioned after the header). Nothing for a
// clipboard of other data (ctData). A block that does not fit in the file ends the reading: the
// blocks before it are kept.
TClipContents ReadClipContents(TReadFile& file, std::uint8_t clipType, std::int32_t formatCount,
                               const TContentsLimit& limit = {});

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
