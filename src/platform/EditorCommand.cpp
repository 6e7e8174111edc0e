#include "platform/EditorCommand.h"

#include "platform/DesktopEntry.h"
#include "platform/EditorPrograms.h"

namespace kestrix {

std::optional<std::vector<std::string>> EditorCommandWords(const std::string& field) {
  // Without a "/" a shell looks the name up on PATH, never in the working directory.
  if (field.find('/') != std::string::npos && IsExecutableFile(field))
    return std::vector<std::string>{field};
  auto words = SplitCommandLine(field);
  if (!words || words->empty()) return std::nullopt;
  return words;
}

}  // namespace kestrix
