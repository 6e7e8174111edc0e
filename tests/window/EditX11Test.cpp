// Editing as a user does it on a real X display: the key F4 comes from the X server (sent by
// xdotool), the editor set in the options is a real script, and the clipboard file afterwards
// holds what the script wrote.
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "options/Options.h"
#include "platform/linux/LinuxShell.h"
#include "platform/ClipTransfer.h"
#include "base/FieldText.h"
#include "support/BankFixture.h"
#include "support/ScriptedPlatform.h"
#include "support/TempDir.h"
#include "support/FormControls.h"
#include "window/StringGrid.h"

namespace kestrix::test {
namespace {

std::string StoredText(const std::string& clipFile) {
  std::vector<TStoredFormat> formats;
  if (ReadStoredFormats(clipFile, formats) != TPutResult::Put || formats.size() != 1) return {};
  const auto& bytes = formats[0].Data.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

TEST(EditOnX11, F4OnATextClipboardRunsTheEditorFromTheOptions) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display";
  TTempDir home;
  std::filesystem::create_directory(home / "LOCAL");
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  WriteBank(home / "LOCAL/", MakeHeader("Work"));
  WriteTextClip(home / "LOCAL/Work.000", "before");
  const std::string editor = home / "editor.sh";
  WriteBytes(editor, Bytes("#!/bin/sh\nsleep 0.3\nprintf ' and after' >> \"$1\"\n"));
  ::chmod(editor.c_str(), 0755);

  TOptionsRecord options;
  SetDefaultOptions(options);
  SetFieldText(options.TextEditor, editor);
  options.BankCount = 1;
  WriteOptionsFile(home / "options.dat", options, {MakeEntry("Work")});

  TTestPlatform doubles;
  doubles.Dialogs.Strict = true;
  TLinuxShell shell;
  TPlatform platform{doubles.Dialogs, doubles.Clipboard, doubles.ClipboardWatcher, doubles.Launcher,
                     shell,           doubles.Help};
  TWindowComposer manager(platform, home.Path());
  TForm1& form = manager.Window();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.activateWindow();
  ClipGrid(form)->SetRow(1);
  ClipGrid(form)->setFocus();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return form.isActiveWindow() && ClipGrid(form)->hasFocus(); }, 5000));

  QProcess key;
  key.start("xdotool", {"key", "F4"});
  ASSERT_TRUE(key.waitForStarted(5000)) << "xdotool is needed to send the key";
  const std::string clipFile = home / "LOCAL/Work.000";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return StoredText(clipFile) == std::string("before and after\0", 17); }, 20000))
      << "clipboard holds: " << StoredText(clipFile);
  key.waitForFinished(5000);
  EXPECT_TRUE(form.isEnabled());
  EXPECT_EQ(ClipGrid(form)->Cell(5, 1), "before and after");
  EXPECT_TRUE(doubles.Dialogs.Messages.empty());
}

}  // namespace
}  // namespace kestrix::test
