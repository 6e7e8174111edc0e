// Opening a document through the XDG associations, with the associations and the program made
// by the test in temporary folders.
#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "support/DesktopAssociations.h"
#include "support/ScopedEnv.h"
#include "platform/linux/LinuxShell.h"
#include "base/FileIo.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

using test::TEnv;

void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(LinuxShell, OpensDocumentWithItsDefaultProgramAndWaits) {
  if (std::system("command -v xdg-mime >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdg-mime";
  test::TTempDir dir;
  // Every association comes from our mimeapps.list: a type it leaves out opens nothing, also
  // where the machine has a program for it.
  test::TOwnAssociations associations(dir.Path());
  // The program marks the file it was given, from the working directory its entry names.
  WriteText(dir / "data/viewer.sh", "sleep 0.2; printf 'opened in %s' \"$(pwd)\" > \"$1\"\n");
  // An entry that runs the script; `more` adds keys.
  auto viewerEntry = [&](const std::string& name, const std::string& more) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\n" + more + "Exec=/bin/sh \"" +
           dir.Path() +
           "data/viewer.sh\" %f\n"
           "Path=" +
           dir.Path() + "data\nMimeType=text/plain;\n";
  };
  WriteText(dir / "data/applications/kestrix-test-viewer.desktop", viewerEntry("Viewer", ""));
  WriteText(dir / "config/mimeapps.list",
            "[Default Applications]\ntext/plain=kestrix-test-viewer.desktop\n");
  const std::string document = dir / "notes file.txt";
  WriteText(document, "plain text\n");

  TLinuxShell shell;
  auto process = shell.OpenDocument(document);
  ASSERT_TRUE(process) << "xdg-mime gave " << DefaultDesktopIdFor("text/plain");
  int steps = 0;
  WaitForProcess(*process, [&] { ++steps; });
  EXPECT_GE(steps, 1);
  auto bytes = ReadWholeFile(document);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "opened in " + dir.Path() + "data");

  // The files the editing commands open: the association of each type, RTF's kept under the
  // type's other name.
  WriteText(dir / "config/mimeapps.list",
            "[Default Applications]\ntext/plain=kestrix-test-viewer.desktop\n"
            "image/bmp=kestrix-test-viewer.desktop\ntext/rtf=kestrix-test-viewer.desktop\n");
  for (const char* name : {"tmp.bmp", "tmp.rtf"}) {
    const std::string edited = dir / name;
    WriteText(edited, name == std::string("tmp.bmp")
                          ? std::string("BM\x36\x03\0\0\0\0\0\0\x36\0\0\0", 14)
                          : std::string("{\\rtf1 x}"));
    auto opened = shell.OpenDocument(edited);
    ASSERT_TRUE(opened) << name;
    WaitForProcess(*opened, [] {});
    auto marked = ReadWholeFile(edited);
    ASSERT_TRUE(marked);
    EXPECT_EQ(std::string(marked->begin(), marked->end()), "opened in " + dir.Path() + "data")
        << name;
  }

  // A console program gets the desktop's terminal, which is handed the command after -e.
  WriteText(dir / "bin/x-terminal-emulator",
            "#!/bin/sh\n[ \"$1\" = -e ] || exit 1\nshift\n"
            "printf 'in a terminal: ' > \"$TERMINAL_MARK\"\nexec \"$@\"\n");
  ::chmod((dir / "bin/x-terminal-emulator").c_str(), 0755);
  TEnv path("PATH", dir.Path() + "bin:" + std::getenv("PATH"));
  TEnv mark("TERMINAL_MARK", dir.Path() + "terminal-mark");
  WriteText(dir / "data/applications/kestrix-test-console.desktop",
            viewerEntry("Console", "Terminal=true\n"));
  WriteText(dir / "config/mimeapps.list",
            "[Default Applications]\ntext/plain=kestrix-test-console.desktop\n");
  auto console = shell.OpenDocument(document);
  ASSERT_TRUE(console);
  WaitForProcess(*console, [] {});
  auto marked = ReadWholeFile(dir / "terminal-mark");
  ASSERT_TRUE(marked) << "the terminal was not started";
  bytes = ReadWholeFile(document);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "opened in " + dir.Path() + "data");

  // A type nothing is associated with: no process.
  WriteText(dir / "picture.kestrix-unknown-type", std::string("\x00\x01\x02\xFF", 4));
  EXPECT_FALSE(shell.OpenDocument(dir / "picture.kestrix-unknown-type"));
}

TEST(LinuxShell, SmallIconOfAnEntryOrAProgram) {
  test::TTempDir dir;
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString(dir / "icon.png")));
  WriteText(dir / "tool.desktop", "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\nIcon=" +
                                      dir.Path() + "icon.png\n");
  QIcon icon = SmallIconFor(dir / "tool.desktop");
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32).pixel(8, 8),
            qRgb(255, 0, 0));
  // Anything else gets some icon rather than none when the theme has one; never a crash.
  SmallIconFor(dir / "no-such-program");
}

TEST(LinuxShell, MovesAFileToTheDesktopTrash) {
  test::TTempDir dir;
  TEnv data("XDG_DATA_HOME", dir / "data");
  WriteText(dir / "Work.clb", "bank");
  TLinuxShell shell;
  std::string trashedAs;
  ASSERT_TRUE(shell.MoveToTrash(dir / "Work.clb", trashedAs));
  EXPECT_FALSE(std::filesystem::exists(dir / "Work.clb"));
  EXPECT_EQ(trashedAs, dir / "data/Trash/files/Work.clb");
  std::ifstream in(trashedAs);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "bank");
  // The trash remembers where the file came from, so the file manager can put it back.
  EXPECT_TRUE(std::filesystem::exists(dir / "data/Trash/info/Work.clb.trashinfo"));
  EXPECT_FALSE(shell.MoveToTrash(dir / "Missing.clb", trashedAs));
}

// A move killed between the note and the file left notes without files; moving the file again
// (as the next start does) leaves one entry that can be restored, and other entries as they are.
TEST(LinuxShell, NotesOfAnInterruptedMoveToTheTrashAreRemoved) {
  test::TTempDir dir;
  TEnv data("XDG_DATA_HOME", dir / "data");
  const std::string info = dir / "data/Trash/info/";
  const std::string files = dir / "data/Trash/files/";
  std::filesystem::create_directories(info);
  std::filesystem::create_directories(files);
  WriteText(info + "Work.003.trashinfo", "");
  WriteText(info + "Work-1.003.trashinfo",
            "[Trash Info]\nPath=" + dir / "Work.003" + "\nDeletionDate=2026-01-01T00:00:00\n");
  // Not ours, or with their files: kept.
  const std::string others[] = {"Work.009.trashinfo", "Work.004.trashinfo", "Notes.000.trashinfo"};
  WriteText(info + others[0], "[Trash Info]\nPath=/elsewhere/Work.009\n");
  WriteText(info + others[1], "");
  WriteText(files + "Work.004", "trashed before");
  WriteText(info + others[2], "");
  WriteText(dir / "Work.003", "clip");
  TLinuxShell shell;
  std::string trashedAs;
  ASSERT_TRUE(shell.MoveToTrash(dir / "Work.003", trashedAs));
  std::set<std::string> notes;
  for (const auto& item : std::filesystem::directory_iterator(info))
    notes.insert(item.path().filename());
  const std::string entry = std::filesystem::path(trashedAs).filename().string() + ".trashinfo";
  EXPECT_EQ(notes, (std::set<std::string>{entry, others[0], others[1], others[2]}));
  std::ifstream in(info + entry);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Path=" + dir / "Work.003"), std::string::npos) << text;
}

}  // namespace
}  // namespace kestrix
