// The programs offered for editing: desktop entries of the desktop and application folders,
// which one wins among entries of the same name, which are left out, and the command kept for
// each.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/DesktopEntry.h"
#include "platform/EditorPrograms.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void WriteProgram(const std::string& path) {
  WriteText(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), 0755);
}

std::string Entry(const std::string& name, const std::string& exec, const std::string& more = "") {
  return "[Desktop Entry]\nType=Application\n" + (name.empty() ? "" : "Name=" + name + "\n") +
         "Exec=" + exec + "\n" + more;
}

TEST(EditorPrograms, DesktopFirstThenApplicationsWithTheirRules) {
  test::TTempDir dir;
  const std::string bin = dir / "bin", desk = dir / "Desktop", apps = dir / "apps",
                    sys = dir / "sys";
  WriteProgram(bin + "/pad");
  WriteProgram(bin + "/draw");
  WriteProgram(dir / "My Tools/write it");
  WriteText(dir / "not-executable", "x");

  WriteText(desk + "/Notepad.desktop", Entry("Notepad", "pad %f"));
  WriteText(apps + "/sub/notepad.DESKTOP",
            Entry("Other notepad", "draw"));  // same name: the desktop's wins
  WriteText(apps + "/gone.desktop", Entry("Gone", "pad", "Hidden=true\n"));
  WriteText(sys + "/gone.desktop", Entry("Gone too", "pad"));  // hidden by the user's entry
  WriteText(apps + "/quiet.desktop", Entry("Quiet", "pad", "NoDisplay=true\n"));
  WriteText(apps + "/console.desktop", Entry("Console pad", "pad %f", "Terminal=true\n"));
  WriteText(apps + "/missing.desktop", Entry("Missing", "no-such-program-kestrix %U"));
  WriteText(apps + "/plain.desktop", Entry("Plain", dir / "not-executable"));
  WriteText(apps + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=http://x\n");
  WriteText(apps + "/.hidden-folder/secret.desktop", Entry("Secret", "pad"));
  WriteText(apps + "/readme.txt", Entry("Text", "pad"));
  WriteText(sys + "/draw-it.desktop", Entry("", "draw --new-window %F %i -x"));
  WriteText(sys + "/writer.desktop",
            Entry("writer", "\"" + (dir / "My Tools/write it") + "\" --mode \"it's\""));

  const auto programs = FindEditorPrograms({desk, apps, sys}, "/nonexistent:" + bin);
  std::vector<std::string> captions, commands;
  for (const auto& program : programs) {
    captions.push_back(program.Caption);
    commands.push_back(program.Command);
  }
  // Sorted by caption, case ignored; the entry without a Name is called after its file.
  EXPECT_EQ(captions, (std::vector<std::string>{"draw-it", "Notepad", "writer"}));
  EXPECT_EQ(commands[0], bin + "/draw --new-window -x");
  EXPECT_EQ(commands[1], bin + "/pad");
  // The command is split back into the program and its arguments, blanks and quotes kept.
  auto words = SplitCommandLine(commands[2]);
  ASSERT_TRUE(words);
  EXPECT_EQ(*words, (std::vector<std::string>{dir / "My Tools/write it", "--mode", "it's"}));

  // A program that needs a terminal is offered only where there is one, and runs in it.
  WriteProgram(bin + "/x-terminal-emulator");
  bool listed = false;
  for (const auto& program : FindEditorPrograms({desk, apps, sys}, "/nonexistent:" + bin)) {
    if (program.Caption != "Console pad") continue;
    listed = true;
    EXPECT_EQ(program.Command, bin + "/x-terminal-emulator -e " + bin + "/pad");
  }
  EXPECT_TRUE(listed);
}

TEST(EditorPrograms, ExecutablesAndQuoting) {
  test::TTempDir dir;
  WriteProgram(dir / "tool");
  fs::create_directory(dir / "folder");
  EXPECT_TRUE(IsExecutableFile(dir / "tool"));
  EXPECT_FALSE(IsExecutableFile(dir / "folder"));
  EXPECT_EQ(ResolveExecutable("tool", dir / "folder:" + dir.Path()), dir / "tool");
  EXPECT_EQ(ResolveExecutable("folder", dir.Path()), "");
  EXPECT_EQ(ResolveExecutable(dir / "tool", ""), dir / "tool");
  for (const std::string word : {"plain", "with space", "it's", "$HOME", "a\"b\\c", ""}) {
    auto words = SplitCommandLine(QuoteCommandWord(word));
    ASSERT_TRUE(words) << word;
    EXPECT_EQ(*words, std::vector<std::string>{word});
  }
  EXPECT_EQ(QuoteCommandWord("/usr/bin/pad"), "/usr/bin/pad");
}

}  // namespace
}  // namespace kestrix
