// Fuzz target of the readers of stored clipboard blocks and files: the "HTML Format" header,
// the text preview, the picture description, and the check of a whole clipboard file before it
// goes to the desktop clipboard.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HtmlFormat.h"
#include "platform/ClipTransfer.h"
#include "base/FieldText.h"
#include "base/FileIo.h"
#include "store/TempFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrix;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string html = HtmlFromHtmlFormat(input);
  if (html.size() > size || html.find('\0') != std::string::npos) std::abort();
  // A document without zero bytes comes back whole from the header made for it.
  std::string_view document = input.substr(0, input.find('\0'));
  if (HtmlFromHtmlFormat(MakeHtmlFormat(document)) != document) std::abort();

  const std::string preview = TextPreview(input);
  if (preview.size() > 4 * TextPreviewLength) std::abort();
  if (IsValidUtf8(document) && !IsValidUtf8(preview)) std::abort();
  PictureDescription(input);

  // One scratch file for the whole run, removed at its end.
  static const TTempFile scratch("kestrix-clipdata-");
  const std::string& path = scratch.Path();
  if (path.empty()) return 0;
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(input.data(), static_cast<std::streamsize>(size));
    if (!file) return 0;
  }
  std::vector<TStoredFormat> formats;
  TPutResult result = ReadStoredFormats(path, formats);
  std::uint64_t total = 0;
  for (const auto& format : formats) total += format.Data.Size();
  if (total > size || (result != TPutResult::Put && !formats.empty())) std::abort();
  return 0;
}
