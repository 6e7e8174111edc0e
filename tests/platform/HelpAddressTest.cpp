// The help opens at its section: the desktop's opener, which drops the "#section" of a file
// address as xdg-open does, is given an address that leads the browser to the section still.
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "support/ScopedEnv.h"
#include "base/FileIo.h"
#include "platform/Help.h"
#include "platform/linux/LinuxShell.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

using test::TEnv;

namespace fs = std::filesystem;

std::string Text(const std::string& path) {
  auto bytes = ReadWholeFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// What the opener wrote into `pipe`; empty when it wrote nothing within a minute.
std::string ReadPipe(const std::string& pipe) {
  const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  std::string text;
  pollfd ready{fd, POLLIN, 0};
  while (::poll(&ready, 1, 60000) > 0) {
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// Where a browser lands that is given the file `address` without its section: the page itself,
// or the address a forwarding page sends it on to.
std::string Landing(const std::string& address) {
  QUrl url(QString::fromStdString(address));
  url.setFragment(QString());
  const QString page = QString::fromStdString(Text(url.toLocalFile().toStdString()));
  const QRegularExpression forwarding(R"re(http-equiv="refresh" content="0; url=([^"]*)")re");
  const auto refresh = forwarding.match(page);
  if (!refresh.hasMatch()) return url.toString().toStdString();
  QString target = refresh.captured(1);
  target.replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">").replace("&#39;", "'");
  return target.replace("&amp;", "&").toStdString();
}

TEST(HelpAddress, TheBrowserLandsOnTheContextsSection) {
  test::TTempDir dir;
  const std::string programDir = dir / "Kestrix #2/";
  fs::create_directories(programDir + "HELP");
  fs::copy_file(std::string(TEST_SOURCE_DIR) + "/../help/kestrix.html",
                programDir + "HELP/kestrix.html");
  fs::create_directory(dir / "run");
  TEnv runtime("XDG_RUNTIME_DIR", dir / "run");
  // The opener hands its address to the test through a pipe.
  const std::string pipe = dir / "opened";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_directory(dir / "bin");
  std::ofstream(dir / "bin/xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << pipe << "'\n";
  ::chmod((dir / "bin/xdg-open").c_str(), 0755);
  TEnv path("PATH", dir / "bin:" + std::getenv("PATH"));

  TLinuxShell shell;
  test::TScriptedDialogs dialogs;
  dialogs.Strict = true;
  THtmlHelp help(programDir, shell, dialogs);
  help.ShowHelp(HelpContextSettings);
  const std::string opened = ReadPipe(pipe);
  ASSERT_FALSE(opened.empty()) << "the opener was not started";

  const std::string landing = Landing(opened);
  EXPECT_EQ(landing, HelpUrl(programDir, HelpContextSettings)) << "opened " << opened;
  const QUrl section(QString::fromStdString(landing));
  EXPECT_NE(Text(section.toLocalFile().toStdString())
                .find("id=\"" + section.fragment().toStdString() + "\""),
            std::string::npos);
}

}  // namespace
}  // namespace kestrix
