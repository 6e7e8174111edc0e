#pragma once
// The folders the file dialogs start in, kept while the program runs: for each kind of file the
// folder last chosen from, at first the user's home (never the working directory, which for a
// program started from the desktop's menu says nothing).
#include <map>
#include <string>

#include "platform/Dialogs.h"

namespace kestrix {

class TFileFolders {
 public:
  std::string StartFolder(TFileKind kind) const;
  // `chosen` is the file the user took; its folder is where the next dialog of `kind` starts.
  void Remember(TFileKind kind, const std::string& chosen);

 private:
  std::map<TFileKind, std::string> folders_;
};

}  // namespace kestrix
