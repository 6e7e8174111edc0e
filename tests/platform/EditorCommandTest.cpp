// The words an editor field starts: a path to a program stands as it is, blanks and quotes
// included; anything else is a command line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/EditorCommand.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

using Words = std::vector<std::string>;

void WriteFile(const std::string& path, mode_t mode) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), mode);
}

TEST(EditorCommandWords, AnExecutablePathRunsAsItStandsAndAnythingElseIsSplit) {
  test::TTempDir dir;
  const std::string editor = dir / "My Editor/edit";
  const std::string quoted = dir / "Joe's/edit";
  const std::string notes = dir / "My Editor/notes.txt";
  WriteFile(editor, 0755);
  WriteFile(quoted, 0755);
  WriteFile(notes, 0644);
  struct TCase {
    std::string Field;
    std::optional<Words> Expected;
  };
  const TCase cases[] = {
      {editor, Words{editor}},
      {quoted, Words{quoted}},
      {"'" + editor + "' --wait", Words{editor, "--wait"}},
      {"code --wait", Words{"code", "--wait"}},
      // Not a program: the words of the text, as before.
      {editor + " --wait", Words{dir / "My", "Editor/edit", "--wait"}},
      {notes, Words{dir / "My", "Editor/notes.txt"}},
      {dir / "My Editor", Words{dir / "My", "Editor"}},
      {"'unclosed", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
  };
  for (const TCase& c : cases) EXPECT_EQ(EditorCommandWords(c.Field), c.Expected) << c.Field;
}

}  // namespace
}  // namespace kestrix
