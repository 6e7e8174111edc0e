#pragma once
// Desktop entries (.desktop files) stand in for shell links: a program, its arguments and the
// working directory. Also the command-line word rules used to start programs.
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

// Splits a command text into words as a POSIX shell does, without any expansion: blanks
// separate words; '...' keeps everything literally; "..." keeps everything but lets \ escape
// " \ $ ` and a newline; outside quotes \ keeps the next character. nullopt for an unclosed
// quote.
std::optional<std::vector<std::string>> SplitCommandLine(const std::string& text);

// The words of a desktop entry's Exec value (its own quoting rules), with the field codes
// expanded: %f %u take `file` as one word (a URL for %u), %F %U the same as a list of one;
// %i the icon (as "--icon" and the name, when there is one), %c the name, %k `entryPath`;
// %% is "%"; the deprecated and unknown codes are dropped. When the value has no file code and
// `file` is not empty, the file is added as the last word, so the program still gets it.
// nullopt when the value is malformed (an unclosed quote).
std::optional<std::vector<std::string>> ExpandExec(const std::string& exec, const std::string& file,
                                                   const std::string& name = {},
                                                   const std::string& icon = {},
                                                   const std::string& entryPath = {});

// Quotes one word for an Exec value so that ExpandExec gives it back unchanged.
std::string QuoteExecArgument(const std::string& word);

// The part of a desktop entry this program reads and writes.
struct TDesktopEntry {
  std::string Type = "Application";
  std::string Name;
  std::string Exec;  // as stored, see ExpandExec
  std::string Path;  // working directory
  std::string Icon;
  std::string TryExec;
  bool Hidden = false;
  bool NoDisplay = false;
  bool Terminal = false;  // runs in a terminal window

  // The program an entry starts: the first word of Exec, empty when there is none.
  std::string Target() const;
  // The remaining words of Exec, field codes left out.
  std::vector<std::string> Arguments() const;
};

// Reads the [Desktop Entry] group (unlocalised keys). nullopt when the file cannot be read or
// has no such group.
std::optional<TDesktopEntry> ReadDesktopEntry(const std::string& path);
// A desktop entry for `target` with `arguments`, working in `workingDir`: the shortcut made by
// the program. Written whole through a temporary file.
bool WriteShortcut(const std::string& path, const std::string& name, const std::string& target,
                   const std::vector<std::string>& arguments, const std::string& workingDir);
// The text WriteShortcut writes.
std::string ShortcutText(const std::string& name, const std::string& target,
                         const std::vector<std::string>& arguments, const std::string& workingDir);

}  // namespace kestrix
