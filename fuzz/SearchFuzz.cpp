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
#include "search/UnicodeText.h"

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
  // Read as UTF-8 in pieces, the bytes give the match that reading them whole gives, unless a byte
  // that is not UTF-8 comes before the match's snippet ends. The needles begin with characters
  // that characters of other lengths fold to (KELVIN SIGN to "k", "ß" and ligatures to "s" ...),
  // and the bytes are read once as they are and once repeated, so that the scan goes on across
  // many pieces.
  {
    static const char* const Needles[] = {"k",         "s",         "st",       "ss",
                                          "i\xCC\x87", "\xCA\xBCn", "fi",       "q",
                                          "j",         "\xC3\xA4",  "\xCF\x83", "\xEF\xBF\xBD",
                                          "a",         "h",         "y",        "\xE2\x84\xAB"};
    constexpr std::size_t NeedleCount = sizeof Needles / sizeof Needles[0];
    const std::string needle =
        size % 4 == 0 ? FoldCase(CutOnCharBoundary(input.substr(size / 2), 1 + size % 3))
                      : FoldCase(Needles[size % NeedleCount]);
    std::string repeated;
    while (!input.empty() && repeated.size() < 9000) repeated += input;
    for (const std::string_view text : {input, std::string_view(repeated)}) {
      if (needle.empty()) break;
      std::string scratch;
      const std::size_t at = FindFolded(text, needle, scratch);
      const std::size_t end = at == std::string_view::npos
                                  ? text.size()
                                  : AdvanceCodePoints(text, BackCodePoints(text, at, 20), 60);
      const bool bad = !IsValidUtf8(text.substr(0, end));
      for (const std::size_t piece : {std::size_t{1} + size % 7, std::size_t{4093}, text.size()}) {
        TFoldedScanner scanner;
        scanner.Start(needle, true);
        for (std::size_t i = 0; i < text.size() && !scanner.Done(); i += piece)
          scanner.Add(text.substr(i, piece));
        scanner.Finish();
        if (scanner.BadUtf8() != bad) std::abort();
        if (scanner.Matched() != (!bad && at != std::string_view::npos)) std::abort();
        if (scanner.Matched() && scanner.Snippet() != MakeSnippet(text, at)) std::abort();
      }
    }
  }
  // Folding of bytes that are not UTF-8 makes UTF-8.
  if (!IsValidUtf8(FoldCase(input))) std::abort();
  return 0;
}
