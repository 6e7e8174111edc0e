// Fuzz target of what a search reads from untrusted clipboard blocks: the text of HTML and RTF,
// case folding, and where a match lies in the text it was found in; read in pieces, the same.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "base/FieldText.h"
#include "search/ByteSource.h"
#include "search/CaseFold.h"
#include "search/FoldedScanner.h"
#include "search/FindClipboards.h"
#include "search/HtmlText.h"
#include "search/RtfText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrix;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  for (const std::string& text : {HtmlVisibleText(input), RtfVisibleText(input)}) {
    // Both give UTF-8 whatever they read.
    if (!IsValidUtf8(text)) std::abort();
    // The first characters of the text, folded, are found where they stand.
    const std::string_view head = CutOnCharBoundary(text, 5);
    std::string scratch;
    const std::size_t at = FindFolded(text, FoldCase(head), scratch);
    if (!head.empty() && at != 0) std::abort();
    if (MakeSnippet(text, text.size() / 2).size() > 4 * 60) std::abort();
  }
  // Read in pieces of a few bytes, the pages give the same text, and the scanner finds what
  // folding the whole text finds. (Long texts are given out before their end, where a double-byte
  // code page's character may be cut otherwise than whole.)
  if (size < 20000) {
    const std::size_t piece = 1 + size % 7;
    struct TPieces final : TByteSource {
      std::string_view Rest;
      std::size_t Size = 1;
      std::string_view Next() override {
        const std::string_view next = Rest.substr(0, Size);
        Rest.remove_prefix(next.size());
        return next;
      }
    };
    const auto streamed = [&](bool html, bool utf8, bool& wasUtf8) {
      TPieces pieces;
      pieces.Rest = input;
      pieces.Size = piece;
      std::string text;
      const TTextOut out = [&](std::string_view t) {
        text += t;
        return false;
      };
      wasUtf8 = html ? ReadHtmlText(pieces, utf8, out) : (ReadRtfText(pieces, out), true);
      return text;
    };
    bool wasUtf8 = true;
    std::string html = streamed(true, true, wasUtf8);
    if (!wasUtf8) html = streamed(true, false, wasUtf8);
    std::string html1 = HtmlVisibleText(input);
    if (html != html1) std::abort();
    if (streamed(false, false, wasUtf8) != RtfVisibleText(input)) std::abort();

    const std::string_view text = html1;
    const std::string needle = FoldCase(CutOnCharBoundary(text.substr(text.size() / 3), 3));
    if (!needle.empty()) {
      std::string scratch;
      const std::size_t at = FindFolded(text, needle, scratch);
      TFoldedScanner scanner;
      scanner.Start(needle, false);
      for (std::size_t i = 0; i < text.size() && !scanner.Done(); i += piece)
        scanner.Add(text.substr(i, piece));
      scanner.Finish();
      if (scanner.Matched() != (at != std::string_view::npos)) std::abort();
      if (scanner.Matched() && scanner.Snippet() != MakeSnippet(text, at)) std::abort();
    }
  }
  // Folding of bytes that are not UTF-8 makes UTF-8.
  if (!IsValidUtf8(FoldCase(input))) std::abort();
  return 0;
}
