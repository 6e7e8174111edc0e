// Fuzz target of what a search reads from untrusted clipboard blocks: the text of HTML and RTF,
// case folding, and where a match lies in the text it was found in.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/FieldText.h"
#include "search/CaseFold.h"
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
  // Folding of bytes that are not UTF-8 makes UTF-8.
  if (!IsValidUtf8(FoldCase(input))) std::abort();
  return 0;
}
