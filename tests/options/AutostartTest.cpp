#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <functional>
#include <map>

#include "options/Options.h"
#include "platform/Autostart.h"
#include "platform/DesktopEntry.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;

struct TFolderCase {
  const char* Name;
  std::map<std::string, std::string> Env;
  std::optional<std::string> Folder;
};
void PrintTo(const TFolderCase& c, std::ostream* os) { *os << c.Name; }

class StartupFolderTest : public ::testing::TestWithParam<TFolderCase> {};

TEST_P(StartupFolderTest, FollowsTheXdgRules) {
  const auto& vars = GetParam().Env;
  auto env = [&vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(StartupFolder(env), GetParam().Folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFolderTest,
    ::testing::Values(
        TFolderCase{"ConfigHomeWins", {{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}, "/c/autostart"},
        TFolderCase{"HomeByDefault", {{"HOME", "/home/u"}}, "/home/u/.config/autostart"},
        TFolderCase{"TrailingSlashes", {{"XDG_CONFIG_HOME", "/c//"}}, "/c/autostart"},
        TFolderCase{"EmptyConfigHomeIsUnset",
                    {{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}},
                    "/h/.config/autostart"},
        TFolderCase{"RelativeConfigHomeIsIgnored",
                    {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/h"}},
                    "/h/.config/autostart"},
        TFolderCase{"RootHome", {{"HOME", "/"}}, "/.config/autostart"},
        TFolderCase{"Nothing", {}, std::nullopt},
        TFolderCase{"EmptyHome", {{"HOME", ""}}, std::nullopt},
        TFolderCase{"RelativeOnly", {{"XDG_CONFIG_HOME", "a"}, {"HOME", "b"}}, std::nullopt}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST(StartupFolderTest, ProcessEnvironmentReadsTheRealVariables) {
  setenv("KESTRIX_TEST_VARIABLE", "value", 1);
  auto env = ProcessEnvironment();
  EXPECT_EQ(env("KESTRIX_TEST_VARIABLE"), "value");
  unsetenv("KESTRIX_TEST_VARIABLE");
  EXPECT_EQ(env("KESTRIX_TEST_VARIABLE"), std::nullopt);
}

std::string Text(const std::string& path) {
  auto bytes = test::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// `dir` + "/", holding an executable launcher "kestrix".
std::string WithLauncher(const std::string& dir) {
  fs::create_directories(dir);
  test::WriteBytes(dir + "/kestrix", test::Bytes("#!/bin/sh\n"));
  fs::permissions(dir + "/kestrix", fs::perms::owner_all);
  return dir + "/";
}

class UpdateAutostartTest : public ::testing::Test {
 protected:
  UpdateAutostartTest() { SetDefaultOptions(options); }
  std::string folder() const { return dir / "deep/autostart"; }
  std::string entry() const { return folder() + "/Kestrix.desktop"; }
  test::TTempDir dir;
  TOptionsRecord options;
};

TEST_F(UpdateAutostartTest, WritesAFreshEntryMakingTheFolder) {
  const std::string first = WithLauncher(dir / "opt/kestrix"),
                    second = WithLauncher(dir / "opt/new");
  UpdateAutostart(options, folder(), first);
  EXPECT_EQ(Text(entry()), "[Desktop Entry]\nType=Application\nName=Kestrix\nExec=" + first +
                               "kestrix\n"
                               "Path=" +
                               first + "\n");
  test::WriteBytes(entry(), test::Bytes("[Desktop Entry]\nExec=/old/kestrix\nHidden=true\n"));
  UpdateAutostart(options, folder(), second);
  EXPECT_EQ(Text(entry()), "[Desktop Entry]\nType=Application\nName=Kestrix\nExec=" + second +
                               "kestrix\n"
                               "Path=" +
                               second + "\n");
}

TEST_F(UpdateAutostartTest, ProgramPathsWithSpecialCharactersReadBackUnchanged) {
  const std::string programs = WithLauncher(dir / "a \"b\" $c\\d 100%");
  UpdateAutostart(options, folder(), programs);
  auto read = ReadDesktopEntry(entry());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Target(), programs + "kestrix");
  EXPECT_TRUE(read->Arguments().empty());
  EXPECT_EQ(read->Path, programs);
}

TEST_F(UpdateAutostartTest, ZeroDeletesTheEntryAndAMissingOneIsNoMatter) {
  const std::string programs = WithLauncher(dir / "opt/kestrix");
  UpdateAutostart(options, folder(), programs);
  ASSERT_TRUE(fs::exists(entry()));
  options.Autostart = 0;
  UpdateAutostart(options, folder(), programs);
  EXPECT_FALSE(fs::exists(entry()));
  UpdateAutostart(options, folder(), programs);
  EXPECT_FALSE(fs::exists(entry()));
  UpdateAutostart(options, dir / "never", programs);
  EXPECT_FALSE(fs::exists(dir / "never"));  // deleting makes no folder
}

TEST_F(UpdateAutostartTest, WithoutTheLauncherNoEntryIsWrittenAndAnOldOneGoes) {
  const std::string programs = WithLauncher(dir / "opt/kestrix");
  UpdateAutostart(options, folder(), programs);
  ASSERT_TRUE(fs::exists(entry()));
  struct TCase {
    const char* Name;
    std::function<void()> Make;
  } cases[] = {
      {"no launcher", [&] { fs::remove(programs + "kestrix"); }},
      {"not executable",
       [&] {
         test::WriteBytes(programs + "kestrix", test::Bytes("#!/bin/sh\n"));
         fs::permissions(programs + "kestrix", fs::perms::owner_read | fs::perms::owner_write);
       }},
      {"a folder of that name",
       [&] {
         fs::remove(programs + "kestrix");
         fs::create_directory(programs + "kestrix");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::WriteBytes(entry(), test::Bytes("[Desktop Entry]\nExec=" + programs + "kestrix\n"));
    c.Make();
    UpdateAutostart(options, folder(), programs);
    EXPECT_FALSE(fs::exists(entry()));
  }
  UpdateAutostart(options, dir / "never", programs);
  EXPECT_FALSE(fs::exists(dir / "never")) << "no folder made for nothing";
}

}  // namespace
}  // namespace kestrix
