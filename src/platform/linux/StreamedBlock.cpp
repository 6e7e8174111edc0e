#include "platform/linux/StreamedBlock.h"

#include <algorithm>
#include <string_view>

#include "base/FieldText.h"
#include "store/BankFormat.h"

namespace kestrix {

namespace {

// Whether a text block, up to its first zero, is UTF-8, read a piece at a time.
bool IsUtf8UpToZero(const TBlockInFile& block) {
  std::vector<char> piece(std::size_t{1} << 20);
  std::string carry;  // a sequence the last piece cut
  for (std::uint64_t position = 0; position < block.Size();) {
    const std::size_t got = block.Read(position, piece.data(), piece.size());
    if (got == 0) break;
    position += got;
    const std::string_view read(piece.data(), got);
    const std::size_t zero = read.find('\0');
    std::string text = carry + std::string(read.substr(0, zero));
    const std::size_t whole =
        zero != std::string_view::npos ? text.size() : CutOnCharBoundary(text, text.size()).size();
    if (!IsValidUtf8(std::string_view(text).substr(0, whole))) return false;
    if (zero != std::string_view::npos) return true;
    carry = text.substr(whole);
  }
  return carry.empty();
}

}  // namespace

std::vector<TStreamedBlock> StreamedBlocks(std::vector<TFormatInFile> inFile,
                                           std::vector<TFormatData>& formats,
                                           const TFormatRegistry& registry) {
  std::vector<TStreamedBlock> streamed;
  const bool unicode = std::any_of(formats.begin(), formats.end(),
                                   [](const TFormatData& f) { return f.Format == CF_UNICODETEXT; });
  for (TFormatInFile& f : inFile) {
    const bool text = f.Format == CF_TEXT;
    // The wide text wins over this one, as MimeFromFormats has it.
    if (text && unicode) continue;
    TStreamedBlock block{f.Format, f.Block, {}, text};
    if (f.Format == CF_DIB) {
      // Stays in its file, offered under no type of its own: the picture is made into the image
      // types a program asks for only then (TPictureOnRequest).
    } else if (text && IsUtf8UpToZero(f.Block)) {
      block.Types = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "TEXT"};
    } else if (f.Format >= FirstRegisteredFormat && registry.NameOf(f.Format) != HtmlFormatName) {
      // The types the mapping offers this format's bytes under, unchanged.
      for (const QString& type :
           MimeFromFormats({{f.Format, THandle::Alloc(0)}}, registry)->formats())
        block.Types.push_back(type.toStdString());
      if (block.Types.empty()) continue;  // not offered at all
    } else {
      if (THandle whole = f.Block.ReadWhole()) formats.push_back({f.Format, std::move(whole)});
      continue;
    }
    streamed.push_back(std::move(block));
  }
  return streamed;
}

TBlockInFile DibInFile(const std::vector<TStreamedBlock>& streamed) {
  for (const TStreamedBlock& block : streamed)
    if (block.Format == CF_DIB) return block.Block;
  return {};
}

}  // namespace kestrix
