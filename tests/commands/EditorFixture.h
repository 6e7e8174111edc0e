#pragma once
// The main window whose editors are real programs (the real shell; the other services stay
// scripted, with strict dialogs): small executable scripts stand in for the user's editors.
#include <QApplication>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ClipTransfer.h"
#include "platform/linux/LinuxShell.h"
#include "store/Shared.h"
#include "support/FormFixture.h"

namespace kestrix::test {

inline constexpr char HandedOver[] =
    "The editor has passed the file to a window that was already open. Click OK when you have "
    "saved the file there.";

class EditorFixture : public FormTest {
 protected:
  EditorFixture() { platform.Dialogs.Strict = true; }

  TForm1& StartWithRealEditors() {
    form.Make(realPlatform, home.Path());
    form->show();
    QApplication::processEvents();
    return *form;
  }

  // An executable shell script at `name` under the test's folder; the file to edit comes as "$1".
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = home / name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteBytes(path, Bytes("#!/bin/sh\n" + body + "\n"));
    ::chmod(path.c_str(), 0755);
    return path;
  }

  std::string Clip(int number) const { return Local() + "Work" + ClipFileSuffix(number); }

  std::vector<TStoredFormat> FormatsOf(int number) const {
    std::vector<TStoredFormat> formats;
    EXPECT_EQ(ReadStoredFormats(Clip(number), formats), TPutResult::Put);
    return formats;
  }

  TLinuxShell realShell;
  TPlatform realPlatform{platform.Dialogs,  platform.Clipboard, platform.ClipboardWatcher,
                         platform.Launcher, realShell,          platform.Help};
};

}  // namespace kestrix::test
