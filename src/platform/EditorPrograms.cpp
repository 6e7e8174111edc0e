#include "platform/EditorPrograms.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>

#include "platform/DesktopEntry.h"
#include "platform/ShellFolders.h"

namespace kestrix {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool EndsWithDesktop(const std::string& name) {
  return name.size() > 8 && Lower(name.substr(name.size() - 8)) == ".desktop";
}

// Desktop entry paths under `folder`, names sorted within each folder so the order does not
// depend on the file system. Linked folders are followed, to a depth that ends any loop.
void CollectEntries(const std::string& folder, int depth, std::vector<std::string>& found) {
  if (depth > 8) return;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.empty() || name[0] == '.') continue;
    const std::string path = folder + "/" + name;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode))
      CollectEntries(path, depth + 1, found);
    else if (S_ISREG(info.st_mode) && EndsWithDesktop(name))
      found.push_back(path);
  }
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

std::vector<std::string> EditorProgramFolders() {
  std::vector<std::string> folders = {DesktopFolder()};
  for (const std::string& folder : ApplicationFolders()) folders.push_back(folder);
  return folders;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string ResolveExecutable(const std::string& program, const std::string& searchPath) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : "";
  std::stringstream folders(searchPath);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) continue;
    const std::string candidate = folder + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

std::string TerminalProgram(const std::string& searchPath) {
  std::string terminal = ResolveExecutable("x-terminal-emulator", searchPath);
  return terminal.empty() ? ResolveExecutable("xterm", searchPath) : terminal;
}

std::string QuoteCommandWord(const std::string& word) {
  static const std::string special = " \t\n\"'\\$`|&;<>()*?[]#~=%{}!";
  if (!word.empty() && word.find_first_of(special) == std::string::npos) return word;
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::vector<TEditorProgram> FindEditorPrograms(const std::vector<std::string>& folders,
                                               const std::string& searchPath) {
  std::vector<std::string> paths;
  for (const std::string& folder : folders) CollectEntries(folder, 0, paths);

  std::set<std::string> seen;
  std::vector<TEditorProgram> programs;
  for (const std::string& path : paths) {
    // The first entry of a name wins, even one that is hidden: that is how a user's entry
    // hides the system's.
    if (!seen.insert(Lower(BaseName(path))).second) continue;
    auto entry = ReadDesktopEntry(path);
    if (!entry || entry->Type != "Application" || entry->Hidden || entry->NoDisplay) continue;
    const std::string program = ResolveExecutable(entry->Target(), searchPath);
    if (program.empty()) continue;
    std::string command;
    // A program that needs a terminal runs in one; started without it, it would end at once
    // with an input error, and the edit would come to nothing.
    if (entry->Terminal) {
      const std::string terminal = TerminalProgram(searchPath);
      if (terminal.empty()) continue;
      command = QuoteCommandWord(terminal) + " -e ";
    }
    command += QuoteCommandWord(program);
    for (const std::string& argument : entry->Arguments()) {
      if (!argument.empty()) command += " " + QuoteCommandWord(argument);
    }
    std::string caption = entry->Name;
    if (caption.empty()) {
      caption = BaseName(path);
      caption.resize(caption.size() - 8);
    }
    programs.push_back({caption, command, entry->Icon});
  }
  std::stable_sort(programs.begin(), programs.end(),
                   [](const TEditorProgram& a, const TEditorProgram& b) {
                     return Lower(a.Caption) < Lower(b.Caption);
                   });
  return programs;
}

}  // namespace kestrix
