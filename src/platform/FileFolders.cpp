#include "platform/FileFolders.h"

#include "platform/ShellFolders.h"

namespace kestrix {

std::string TFileFolders::StartFolder(TFileKind kind) const {
  auto found = folders_.find(kind);
  return found != folders_.end() ? found->second : HomeFolder();
}

void TFileFolders::Remember(TFileKind kind, const std::string& chosen) {
  const std::size_t slash = chosen.rfind('/');
  if (slash == std::string::npos) return;
  folders_[kind] = slash == 0 ? "/" : chosen.substr(0, slash);
}

}  // namespace kestrix
