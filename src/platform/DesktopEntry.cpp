#include "platform/DesktopEntry.h"

#include <sstream>

#include "base/FileIo.h"

namespace kestrix {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Undoes the escapes of a desktop entry's string values: \s \n \t \r \\.
std::string UnescapeValue(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        out += '\\';
        out += value[i];
        break;
    }
  }
  return out;
}

std::string EscapeValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c; break;
    }
  }
  // A leading blank would be taken as part of the separator around "=".
  if (!out.empty() && out[0] == ' ') out = "\\s" + out.substr(1);
  return out;
}

// Exec words before field codes are expanded; `quoted` tells which words were quoted, in which
// field codes are not expanded.
struct TExecWord {
  std::string Text;
  bool Quoted = false;
};

std::optional<std::vector<TExecWord>> SplitExec(const std::string& exec) {
  std::vector<TExecWord> words;
  TExecWord word;
  bool inWord = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (c == '"') {
      inWord = true;
      word.Quoted = true;
      bool closed = false;
      for (++i; i < exec.size(); ++i) {
        if (exec[i] == '"') {
          closed = true;
          break;
        }
        if (exec[i] == '\\' && i + 1 < exec.size()) {
          char next = exec[i + 1];
          if (next == '"' || next == '`' || next == '$' || next == '\\') {
            word.Text += next;
            ++i;
            continue;
          }
        }
        word.Text += exec[i];
      }
      if (!closed) return std::nullopt;
    } else if (IsBlank(c)) {
      if (inWord) words.push_back(std::move(word));
      word = TExecWord();
      inWord = false;
    } else if (c == '\\' && i + 1 < exec.size()) {
      word.Text += exec[++i];
      inWord = true;
    } else {
      word.Text += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace

std::optional<std::vector<std::string>> SplitCommandLine(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (IsBlank(c)) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else if (c == '\'') {
      std::size_t close = text.find('\'', i + 1);
      if (close == std::string::npos) return std::nullopt;
      word.append(text, i + 1, close - i - 1);
      i = close;
      inWord = true;
    } else if (c == '"') {
      bool closed = false;
      for (++i; i < text.size(); ++i) {
        if (text[i] == '"') {
          closed = true;
          break;
        }
        if (text[i] == '\\' && i + 1 < text.size()) {
          char next = text[i + 1];
          if (next == '\n') {
            ++i;
            continue;
          }
          if (next == '"' || next == '\\' || next == '$' || next == '`') {
            word += next;
            ++i;
            continue;
          }
        }
        word += text[i];
      }
      if (!closed) return std::nullopt;
      inWord = true;
    } else if (c == '\\' && i + 1 < text.size()) {
      ++i;
      if (text[i] == '\n') continue;  // a continued line
      word += text[i];
      inWord = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::optional<std::vector<std::string>> ExpandExec(const std::string& exec, const std::string& file,
                                                   const std::string& name, const std::string& icon,
                                                   const std::string& entryPath) {
  auto split = SplitExec(exec);
  if (!split) return std::nullopt;
  std::vector<std::string> words;
  bool fileUsed = false;
  for (const TExecWord& word : *split) {
    const std::string& text = word.Text;
    if (!word.Quoted && (text == "%f" || text == "%F" || text == "%u" || text == "%U")) {
      fileUsed = true;
      if (!file.empty()) words.push_back(file);
      continue;
    }
    if (!word.Quoted && text == "%i") {
      if (!icon.empty()) {
        words.push_back("--icon");
        words.push_back(icon);
      }
      continue;
    }
    std::string expanded;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // In quoted words only "%%" means something; codes there are taken literally.
      if (word.Quoted && text.compare(i, 2, "%%") != 0) {
        expanded += text[i];
        continue;
      }
      if (text[i] != '%' || i + 1 == text.size()) {
        expanded += text[i];
        continue;
      }
      switch (text[++i]) {
        case '%': expanded += '%'; break;
        case 'c': expanded += name; break;
        case 'k': expanded += entryPath; break;
        case 'f':
        case 'F':
        case 'u':
        case 'U':
          fileUsed = true;
          expanded += file;
          break;
        default: break;  // deprecated or unknown codes expand to nothing
      }
    }
    words.push_back(std::move(expanded));
  }
  if (!fileUsed && !file.empty()) words.push_back(file);
  return words;
}

std::string QuoteExecArgument(const std::string& word) {
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string percentSafe;
  for (char c : word) {
    percentSafe += c;
    if (c == '%') percentSafe += '%';
  }
  if (!word.empty() && word.find_first_of(reserved) == std::string::npos) return percentSafe;
  std::string quoted = "\"";
  for (char c : percentSafe) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string TDesktopEntry::Target() const {
  auto words = ExpandExec(Exec, "");
  return words && !words->empty() ? words->front() : "";
}

std::vector<std::string> TDesktopEntry::Arguments() const {
  auto words = ExpandExec(Exec, "");
  if (!words || words->empty()) return {};
  return std::vector<std::string>(words->begin() + 1, words->end());
}

std::optional<TDesktopEntry> ReadDesktopEntry(const std::string& path) {
  constexpr std::uint64_t MaxEntrySize = 1 << 20;  // real entries are a few kilobytes
  TReadFile file;
  if (!file.Open(path) || file.Size() > MaxEntrySize) return std::nullopt;
  std::string text(file.Size(), '\0');
  if (!file.ReadExact(text.data(), text.size())) return std::nullopt;

  TDesktopEntry entry;
  bool seenGroup = false, inGroup = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inGroup = line == "[Desktop Entry]";
      seenGroup = seenGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::size_t valueStart = line.find_first_not_of(' ', equals + 1);
    std::string value =
        UnescapeValue(valueStart == std::string::npos ? "" : line.substr(valueStart));
    if (key == "Type")
      entry.Type = value;
    else if (key == "Name")
      entry.Name = value;
    else if (key == "Exec")
      entry.Exec = value;
    else if (key == "Path")
      entry.Path = value;
    else if (key == "Icon")
      entry.Icon = value;
    else if (key == "TryExec")
      entry.TryExec = value;
    else if (key == "Hidden")
      entry.Hidden = value == "true";
    else if (key == "NoDisplay")
      entry.NoDisplay = value == "true";
    else if (key == "Terminal")
      entry.Terminal = value == "true";
  }
  if (!seenGroup) return std::nullopt;
  return entry;
}

std::string ShortcutText(const std::string& name, const std::string& target,
                         const std::vector<std::string>& arguments, const std::string& workingDir) {
  // Appends only: building temporaries with operator+ trips a false -Wrestrict in GCC 12's
  // optimised builds.
  std::string exec = QuoteExecArgument(target);
  for (const std::string& argument : arguments) {
    exec += ' ';
    exec += QuoteExecArgument(argument);
  }
  std::string text = "[Desktop Entry]\nType=Application\n";
  text.append("Name=").append(EscapeValue(name)).append("\n");
  text.append("Exec=").append(EscapeValue(exec)).append("\n");
  if (!workingDir.empty()) text.append("Path=").append(EscapeValue(workingDir)).append("\n");
  return text;
}

bool WriteShortcut(const std::string& path, const std::string& name, const std::string& target,
                   const std::vector<std::string>& arguments, const std::string& workingDir) {
  std::string text = ShortcutText(name, target, arguments, workingDir);
  return WriteFileAtomically(path, text.data(), text.size());
}

}  // namespace kestrix
