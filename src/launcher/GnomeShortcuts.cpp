#include "launcher/GnomeShortcuts.h"

#include "launcher/LauncherCommandLine.h"

namespace kestrix {

std::string CommandArguments(const TLauncherShortcut& shortcut) {
  switch (shortcut.Action) {
    case TLauncherAction::PasteNumber: return "--paste " + std::to_string(shortcut.Number);
    case TLauncherAction::CopyNumber: return "--copy " + std::to_string(shortcut.Number);
    case TLauncherAction::Paste: return "--menu paste";
    case TLauncherAction::Copy: return "--menu copy";
    case TLauncherAction::CopyEmpty: return "--menu copy-empty";
    case TLauncherAction::Card: return "--menu card";
    case TLauncherAction::BankChange: return "--menu banks";
    case TLauncherAction::History: return "--menu history";
  }
  return {};
}

namespace {

// A program path as one word of the command GNOME splits like a shell.
std::string Quoted(const std::string& word) {
  if (word.find_first_of(" \t'\"\\$`") == std::string::npos) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string GnomeAccelerator(const TKeyCombination& key, std::string_view keyName) {
  if (keyName.empty()) return {};
  std::string text;
  if (key.XModifiers & xmControl) text += "<Control>";
  if (key.XModifiers & xmMod1) text += "<Alt>";
  if (key.XModifiers & xmShift) text += "<Shift>";
  return text + std::string(keyName);
}

std::vector<TGnomeBinding> GnomeBindings(const std::vector<TLauncherShortcut>& shortcuts,
                                         const std::vector<std::string>& keyNames,
                                         const std::string& program) {
  std::vector<TGnomeBinding> bindings;
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    const TLauncherShortcut& shortcut = shortcuts[i];
    bindings.push_back(
        {GnomeKestrixPathPrefix + ShortcutId(shortcut.Action, shortcut.Number) + "/",
         "Kestrix: " + ActionDescription(shortcut.Action, shortcut.Number),
         Quoted(program) + " " + CommandArguments(shortcut),
         GnomeAccelerator(shortcut.Key, i < keyNames.size() ? keyNames[i] : std::string())});
  }
  return bindings;
}

std::vector<std::string> ParseGSettingsStrings(std::string_view text, bool& ok) {
  ok = false;
  std::vector<std::string> strings;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  if (text.substr(0, 4) == "@as ") text.remove_prefix(4);
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return {};
  std::size_t at = 1;
  const std::size_t end = text.size() - 1;
  auto skipBlanks = [&] {
    while (at < end && text[at] == ' ') ++at;
  };
  skipBlanks();
  while (at < end) {
    const char quote = text[at];
    if (quote != '\'' && quote != '"') return {};
    std::string value;
    ++at;
    while (at < end && text[at] != quote) {
      if (text[at] == '\\' && at + 1 < end) ++at;
      value += text[at++];
    }
    if (at >= end) return {};
    ++at;  // the closing quote
    strings.push_back(std::move(value));
    skipBlanks();
    if (at < end) {
      if (text[at] != ',') return {};
      ++at;
      skipBlanks();
    }
  }
  ok = true;
  return strings;
}

std::string GSettingsString(const std::string& value) {
  std::string text = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') text += '\\';
    text += c;
  }
  return text + "'";
}

std::string GSettingsStrings(const std::vector<std::string>& strings) {
  std::string text = "[";
  for (const std::string& value : strings) {
    if (text.size() > 1) text += ", ";
    text += GSettingsString(value);
  }
  return text + "]";
}

std::vector<std::string> WithoutOurBindings(const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  for (const std::string& path : paths)
    if (path.rfind(GnomeKestrixPathPrefix, 0) != 0) kept.push_back(path);
  return kept;
}

std::vector<std::string> WithOurBindings(const std::vector<std::string>& paths,
                                         const std::vector<TGnomeBinding>& ours) {
  std::vector<std::string> list = WithoutOurBindings(paths);
  for (const TGnomeBinding& binding : ours) list.push_back(binding.Path);
  return list;
}

}  // namespace kestrix
