#pragma once
// The programs the editor choice dialog offers: the desktop's and the application folders'
// desktop entries whose program is really there, each as a command text that the editor
// field's shell-like word splitting runs as it stands.
#include <string>
#include <vector>

namespace kestrix {

struct TEditorProgram {
  std::string Caption;  // the entry's Name, else its file name without ".desktop"
  std::string Command;  // the program made absolute, then its arguments; words quoted as needed
  std::string Icon;     // the entry's Icon: a theme name or a path; may be empty
};

// The folders searched, in order: the desktop folder, then the application folders.
std::vector<std::string> EditorProgramFolders();

// The entries found recursively in `folders` (in order; folders whose name begins with "." are
// not entered). Of entries with the same file name (case ignored) the first is kept; then those
// that are hidden, not applications, or whose program does not resolve through `searchPath` (a
// PATH value) to an executable file are left out, as are programs that need a terminal when
// there is none; those that need one run in the terminal. Sorted by caption, case ignored.
std::vector<TEditorProgram> FindEditorPrograms(const std::vector<std::string>& folders,
                                               const std::string& searchPath);

// The executable file `program` names: itself when it holds a "/", else the first match in the
// folders of `searchPath`. Empty when there is none.
std::string ResolveExecutable(const std::string& program, const std::string& searchPath);
bool IsExecutableFile(const std::string& path);
// The desktop's terminal, for programs that need one: x-terminal-emulator where the system names
// one, else xterm, resolved through `searchPath`; both run the command that follows "-e". Empty
// when there is none.
std::string TerminalProgram(const std::string& searchPath);

// One word for SplitCommandLine: kept as it is when it needs no quoting, else in single quotes.
std::string QuoteCommandWord(const std::string& word);

}  // namespace kestrix
