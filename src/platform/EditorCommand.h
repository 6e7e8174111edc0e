#pragma once
// What an editor field starts. A path chosen with a file dialog is stored as it stands, blanks
// and all, while a typed field may carry arguments ("code --wait"): a field that names an
// existing executable file is that program alone; any other field is split into words.
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

// The program and its arguments for an editor field. A field holding a "/" that names an
// executable file is one word; otherwise the field is split as SplitCommandLine does (a name
// without "/" is found on PATH when started). nullopt for an empty or malformed field.
std::optional<std::vector<std::string>> EditorCommandWords(const std::string& field);

}  // namespace kestrix
