// The Qt-free parts of the host-service layer: format numbers, viewer-chain rules, command-line
// and desktop-entry words, the HTML clipboard header, folders, help addresses and processes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "options/Options.h"
#include "platform/Autostart.h"
#include "platform/AppDir.h"
#include "platform/Clipboard.h"
#include "platform/ClipboardViewer.h"
#include "platform/DesktopEntry.h"
#include "platform/Help.h"
#include "platform/HtmlFormat.h"
#include "platform/Process.h"
#include "platform/SessionKind.h"
#include "platform/ShellFolders.h"
#include "base/FileIo.h"
#include "store/TempFile.h"
#include "support/ScriptedPlatform.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

using test::TTempDir;
using Words = std::vector<std::string>;
using namespace std::string_literals;

std::string ReadText(const std::string& path) {
  auto bytes = ReadWholeFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Sets an environment variable for one scope and puts the old value back.
class TEnv {
 public:
  TEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~TEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(FormatRegistry, NumbersFromC000StableByName) {
  TFormatRegistry registry;
  EXPECT_EQ(registry.Register("HTML Format"), 0xC000u);
  EXPECT_EQ(registry.Register("Rich Text Format"), 0xC001u);
  EXPECT_EQ(registry.Register("HTML Format"), 0xC000u);
  EXPECT_EQ(registry.Register("html format"), 0xC002u) << "names compare exactly";
  EXPECT_EQ(registry.Register(""), 0u);
  EXPECT_EQ(registry.NameOf(0xC001), "Rich Text Format");
  EXPECT_EQ(registry.NameOf(0xC003), "");
  EXPECT_EQ(registry.NameOf(13), "");
  EXPECT_EQ(registry.Find("Rich Text Format"), 0xC001u);
  EXPECT_EQ(registry.Find("PNG"), 0u);
}

// A capture registers the names it reads on its worker while the window's thread registers and
// looks up others: every name still gets one number, and every number names its name.
TEST(FormatRegistry, SharedBetweenThreadsEachNameKeepsOneNumber) {
  TFormatRegistry registry;
  constexpr int Threads = 4, Names = 200;
  std::vector<std::vector<std::uint32_t>> numbers(Threads, std::vector<std::uint32_t>(Names));
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < Names; ++i) {
        constexpr int Steps[Threads] = {1, 3, 7, 9};  // prime to Names: each thread its own order
        const int n = (i * Steps[t]) % Names;
        const std::string name = "type/" + std::to_string(n);
        numbers[t][n] = registry.Register(name);
        EXPECT_EQ(registry.NameOf(numbers[t][n]), name);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::uint32_t> distinct;
  for (int n = 0; n < Names; ++n) {
    for (int t = 1; t < Threads; ++t) EXPECT_EQ(numbers[t][n], numbers[0][n]) << n;
    distinct.insert(numbers[0][n]);
  }
  EXPECT_EQ(distinct.size(), std::size_t{Names});
  EXPECT_EQ(*distinct.rbegin(), 0xC000u + Names - 1) << "no number handed out twice or skipped";
}

TEST(ViewerChain, JoinTakesNextViewerAndDrawPassesOn) {
  test::TScriptedClipboardWatcher watcher;
  watcher.JoinReturns = 77;
  TViewerChain chain(watcher, 5);
  int draws = 0;
  chain.Join([&] { ++draws; });
  EXPECT_EQ(chain.NextViewer(), 77u);
  watcher.Fire();
  EXPECT_EQ(draws, 1);
  ASSERT_EQ(watcher.Sent.size(), 1u);
  EXPECT_EQ(watcher.Sent[0].Target, 77u);
  EXPECT_EQ(watcher.Sent[0].Message, WM_DRAWCLIPBOARD);

  chain.Leave();
  ASSERT_EQ(watcher.Left.size(), 1u);
  EXPECT_EQ(watcher.Left[0], std::make_pair(TWindowId{5}, TWindowId{77}));
  watcher.Fire();
  EXPECT_EQ(draws, 1) << "no notice after leaving";
}

TEST(ViewerChain, ChangeChainRules) {
  struct TCase {
    TWindowId next, leaving, follower;
    TWindowId expectedNext;
    bool passedOn;
  } cases[] = {
      {77, 77, 88, 88, false},  // our follower leaves: its follower becomes ours
      {77, 77, 0, 0, false},    // ... and may be none
      {77, 40, 41, 77, true},   // anyone else: passed on unchanged
      {0, 40, 41, 0, false},    // the last viewer passes nothing on
  };
  for (const auto& c : cases) {
    test::TScriptedClipboardWatcher watcher;
    watcher.JoinReturns = c.next;
    TViewerChain chain(watcher, 5);
    chain.Join([] {});
    chain.ChangeChain(c.leaving, c.follower);
    EXPECT_EQ(chain.NextViewer(), c.expectedNext) << c.leaving;
    ASSERT_EQ(watcher.Sent.size(), c.passedOn ? 1u : 0u) << c.leaving;
    if (c.passedOn) {
      EXPECT_EQ(watcher.Sent[0].Target, c.next);
      EXPECT_EQ(watcher.Sent[0].Message, WM_CHANGECBCHAIN);
      EXPECT_EQ(watcher.Sent[0].WParam, c.leaving);
      EXPECT_EQ(watcher.Sent[0].LParam, c.follower);
    }
  }
}

TEST(ViewerChain, FirstViewerDrawsWithoutPassingOn) {
  test::TScriptedClipboardWatcher watcher;
  TViewerChain chain(watcher, 5);
  int draws = 0;
  chain.Join([&] { ++draws; });
  chain.DrawClipboard();
  EXPECT_EQ(draws, 1);
  EXPECT_TRUE(watcher.Sent.empty());
  // A follower named later gets the next notice.
  chain.ChangeChain(0, 9);
  chain.DrawClipboard();
  ASSERT_EQ(watcher.Sent.size(), 1u);
  EXPECT_EQ(watcher.Sent[0].Target, 9u);
}

TEST(CommandLine, SplitsLikeAShellWithoutExpansion) {
  struct TCase {
    std::string text;
    std::optional<Words> words;
  } cases[] = {
      {"gedit", Words{"gedit"}},
      {"  gedit   --new-window\t-s ", Words{"gedit", "--new-window", "-s"}},
      {"'/opt/My Editor/edit' -x", Words{"/opt/My Editor/edit", "-x"}},
      {"\"/opt/My Editor/edit\"", Words{"/opt/My Editor/edit"}},
      {R"(/opt/My\ Editor/edit)", Words{"/opt/My Editor/edit"}},
      {R"("a \"b\" \$HOME \x")", Words{R"(a "b" $HOME \x)"}},
      {"'$HOME' ~ *.txt $(rm -rf x)", Words{"$HOME", "~", "*.txt", "$(rm", "-rf", "x)"}},
      {"a''b \"\"", Words{"ab", ""}},
      {"ed 'it''s'", Words{"ed", "its"}},
      {"ed 'unclosed", std::nullopt},
      {"ed \"unclosed", std::nullopt},
      {"", Words{}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.words) << c.text;
}

TEST(DesktopEntryExec, FieldCodesAndQuoting) {
  const std::string file = "/tmp/my file.txt";
  struct TCase {
    std::string exec;
    std::optional<Words> words;
  } cases[] = {
      {"gedit %U", Words{"gedit", file}},
      {"gedit %f", Words{"gedit", file}},
      {"gedit --new %F --x", Words{"gedit", "--new", file, "--x"}},
      {"viewer", Words{"viewer", file}},  // no file code: the file still goes last
      {"app %i %c %k", Words{"app", "--icon", "app-icon", "App", "/e/app.desktop", file}},
      {"app 100%% %d %D %n %N %v %m %f", Words{"app", "100%", "", "", "", "", "", "", file}},
      {"\"/opt/A B/app\" \"--x=\\\"q\\\"\" %u", Words{"/opt/A B/app", "--x=\"q\"", file}},
      {"\"/opt/app\" \"%f\"", Words{"/opt/app", "%f", file}},  // quoted codes are literal
      {"app --file=%f", Words{"app", "--file=" + file}},
      {"\"unclosed %f", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandExec(c.exec, file, "App", "app-icon", "/e/app.desktop"), c.words) << c.exec;
  EXPECT_EQ(ExpandExec("app %i", file), (Words{"app", file})) << "no icon, no --icon";
}

TEST(DesktopEntry, ShortcutWrittenAndReadBack) {
  TTempDir dir;
  const Words arguments = {"plain", "two words", "quote\"back\\slash", "100%", "$HOME"};
  const std::string target = dir.Path() + "My Programs/kestrix";
  ASSERT_TRUE(WriteShortcut(dir / "Kestrix.desktop", "Kestrix", target, arguments, dir.Path()));
  auto entry = ReadDesktopEntry(dir / "Kestrix.desktop");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Type, "Application");
  EXPECT_EQ(entry->Name, "Kestrix");
  EXPECT_EQ(entry->Path, dir.Path());
  EXPECT_EQ(entry->Target(), target);
  EXPECT_EQ(entry->Arguments(), arguments);
  EXPECT_EQ(ShortcutText("K", "/opt/k/kestrix", {}, "/opt/k/"),
            "[Desktop Entry]\nType=Application\nName=K\nExec=/opt/k/kestrix\nPath=/opt/k/\n");
}

TEST(DesktopEntry, ReadsOnlyTheDesktopEntryGroup) {
  TTempDir dir;
  WriteText(dir / "a.desktop",
            "# comment\r\n[Desktop Entry]\r\nName[de]=Bearbeiter\r\nName = Editor\r\n"
            "Exec=edit\\s%f\r\nNoDisplay=true\r\n[Desktop Action new]\r\nExec=other\r\n");
  auto entry = ReadDesktopEntry(dir / "a.desktop");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Name, "Editor");
  EXPECT_EQ(entry->Exec, "edit %f");
  EXPECT_TRUE(entry->NoDisplay);
  WriteText(dir / "b.desktop", "Exec=edit\n");
  EXPECT_FALSE(ReadDesktopEntry(dir / "b.desktop"));
  EXPECT_FALSE(ReadDesktopEntry(dir / "missing.desktop"));
}

TEST(HtmlFormat, HeaderOffsetsPointAtDocumentAndFragment) {
  const std::string html =
      "<html><body>\r\n<!--StartFragment--><b>Hi</b><!--EndFragment-->\r\n</body></html>";
  const std::string data = MakeHtmlFormat(html);
  const std::string expectedHeader =
      "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000182\r\n"
      "StartFragment:0000000139\r\nEndFragment:0000000148\r\n";
  ASSERT_EQ(expectedHeader.size(), HtmlFormatHeaderSize);
  EXPECT_EQ(data.substr(0, 105), expectedHeader);
  EXPECT_EQ(data.size(), 105 + html.size() + 1);
  EXPECT_EQ(data.back(), '\0');
  EXPECT_EQ(data.substr(139, 148 - 139), "<b>Hi</b>");
  EXPECT_EQ(HtmlFromHtmlFormat(data), html);
}

TEST(HtmlFormat, FragmentWithoutMarkersIsTheBodyOrEverything) {
  std::string data = MakeHtmlFormat("<HTML><BODY class=x>text</BODY></HTML>");
  EXPECT_NE(data.find("StartFragment:0000000125"), std::string::npos);  // 105 + 20
  EXPECT_NE(data.find("EndFragment:0000000129"), std::string::npos);
  data = MakeHtmlFormat("<p>bare</p>");
  EXPECT_NE(data.find("StartFragment:0000000105"), std::string::npos);
  EXPECT_NE(data.find("EndFragment:0000000116"), std::string::npos);
}

TEST(HtmlFormat, StrippingTrustsOnlyOffsetsInsideTheData) {
  struct TCase {
    std::string data, html;
  } cases[] = {
      {"<p>no header</p>", "<p>no header</p>"},
      {"Version:1.0\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:73\r\nEndFragment:81\r\n<b>x</"
       "b>",
       "<b>x</b>"},
      {"Version:0.9\r\nStartHTML:9999\r\nEndHTML:99999\r\nStartFragment:1\r\nEndFragment:99999\r\n"
       "<p>y</p>",
       "<p>y</p>"},
      // The data ends at its first zero byte, so an EndHTML behind it is not trusted.
      {"Version:0.9\r\nStartHTML:0000000055\r\nEndHTML:0000000070\r\n<p>z</p>\0slack"s, "<p>z</p>"},
      {"Version:0.9\r\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlFromHtmlFormat(c.data), c.html) << c.data;
}

TEST(ShellFolders, FollowTheXdgVariables) {
  TTempDir dir;
  TEnv home("HOME", (dir.Path() + "home").c_str());
  {
    TEnv config("XDG_CONFIG_HOME", (dir.Path() + "cfg/").c_str());
    TEnv desktop("XDG_DESKTOP_DIR", nullptr);
    EXPECT_EQ(StartupFolder(ProcessEnvironment()), dir.Path() + "cfg/autostart");
    EXPECT_EQ(DesktopFolder(), dir.Path() + "home/Desktop");
    std::filesystem::create_directories(dir / "cfg");
    WriteText(dir / "cfg/user-dirs.dirs",
              "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(DesktopFolder(), dir.Path() + "home/Schreibtisch");
    TEnv explicitDesktop("XDG_DESKTOP_DIR", "/srv/desk/");
    EXPECT_EQ(DesktopFolder(), "/srv/desk");
  }
  {
    TEnv config("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(StartupFolder(ProcessEnvironment()), dir.Path() + "home/.config/autostart");
  }
  {
    TEnv dataHome("XDG_DATA_HOME", "/d/home");
    TEnv dataDirs("XDG_DATA_DIRS", "/d/one:relative:/d/two/");
    EXPECT_EQ(ApplicationFolders(),
              (Words{"/d/home/applications", "/d/one/applications", "/d/two/applications"}));
  }
  {
    TEnv dataHome("XDG_DATA_HOME", nullptr);
    TEnv dataDirs("XDG_DATA_DIRS", nullptr);
    EXPECT_EQ(ApplicationFolders(),
              (Words{dir.Path() + "home/.local/share/applications", "/usr/local/share/applications",
                     "/usr/share/applications"}));
  }
}

// Where the user data lies, for a program in PREFIX/bin/ ("@" stands for the test's folder).
struct TAppDirCase {
  const char* Name;
  const char* KestrixHome;  // nullptr: unset
  const char* DataHome;
  // HelpersOnly: installed, but its share/kestrix gone (a prefix of ~/.local, whose
  // share/kestrix is also the data folder, after the user deleted that folder).
  enum { BuildTree, Installed, HelpersOnly, Unwritable } Layout;
  const char* Expected;
};
void PrintTo(const TAppDirCase& c, std::ostream* os) { *os << c.Name; }

class AppDirTest : public ::testing::TestWithParam<TAppDirCase> {};

TEST_P(AppDirTest, DataBesideABuildTreeElseInTheXdgDataFolderProgramFilesApart) {
  TTempDir dir;
  auto at = [&dir](const char* text) {
    std::string value = text ? text : "";
    return value.rfind('@', 0) == 0 ? dir.Path() + value.substr(1) : value;
  };
  const auto& c = GetParam();
  TEnv home("HOME", (dir.Path() + "home").c_str());
  TEnv kestrixHome("KESTRIX_HOME", c.KestrixHome ? at(c.KestrixHome).c_str() : nullptr);
  TEnv dataHome("XDG_DATA_HOME", c.DataHome ? at(c.DataHome).c_str() : nullptr);
  if (c.Layout != TAppDirCase::Unwritable) std::filesystem::create_directories(dir / "prefix/bin");
  if (c.Layout == TAppDirCase::Installed) {
    std::filesystem::create_directories(dir / "prefix/share/kestrix/HELP");
  }
  if (c.Layout == TAppDirCase::Installed || c.Layout == TAppDirCase::HelpersOnly) {
    std::filesystem::create_directories(dir / "prefix/libexec/kestrix");
  }

  const std::string appDir = ResolveAppDir(dir / "prefix/bin/");
  EXPECT_EQ(appDir, at(c.Expected));
  const bool installed = c.Layout == TAppDirCase::Installed || c.Layout == TAppDirCase::HelpersOnly;
  EXPECT_EQ(ProgramFilesDir(dir / "prefix/bin"),
            installed ? dir / "prefix/share/kestrix/" : dir / "prefix/bin/");
  if (appDir.ends_with("/kestrix/")) {
    EXPECT_EQ(std::filesystem::status(appDir).permissions(), std::filesystem::perms::owner_all)
        << "made on first start, for the user alone";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppDirTest,
    ::testing::Values(
        TAppDirCase{"BuildTree", nullptr, "@data", TAppDirCase::BuildTree, "@prefix/bin/"},
        TAppDirCase{"Installed", nullptr, "@data", TAppDirCase::Installed, "@data/kestrix/"},
        TAppDirCase{"Unwritable", nullptr, "@data/", TAppDirCase::Unwritable, "@data/kestrix/"},
        TAppDirCase{"InstalledDataFolderDeleted", nullptr, "@prefix/share",
                    TAppDirCase::HelpersOnly, "@prefix/share/kestrix/"},
        TAppDirCase{"DefaultDataHome", nullptr, nullptr, TAppDirCase::Installed,
                    "@home/.local/share/kestrix/"},
        TAppDirCase{"RelativeDataHome", nullptr, "data", TAppDirCase::Installed,
                    "@home/.local/share/kestrix/"},
        TAppDirCase{"KestrixHomeInstalled", "@mine", "@data", TAppDirCase::Installed, "@mine/"},
        TAppDirCase{"KestrixHomeBuildTree", "@mine/", nullptr, TAppDirCase::BuildTree, "@mine/"},
        TAppDirCase{"EmptyKestrixHome", "", "@data", TAppDirCase::Installed, "@data/kestrix/"}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST(SessionKind, GlobalShortcutsOnlyOnX11OutsideAWaylandSession) {
  struct TCase {
    const char* Platform;
    const char* WaylandDisplay;
    const char* SessionType;
    bool Possible;
  };
  const TCase cases[] = {
      {"xcb", nullptr, nullptr, true},  // an X session started without a session type
      {"xcb", nullptr, "x11", true},
      {"xcb", "", "tty", true},  // an empty value counts as unset
      {"wayland", "wayland-0", "wayland", false},
      {"xcb", "wayland-0", "wayland", false},  // the toolkit on the X server of a Wayland session
      {"xcb", "wayland-0", nullptr, false},
      {"xcb", nullptr, "wayland", false},
      {"offscreen", nullptr, "x11", false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(GlobalShortcutsPossible(c.Platform, c.WaylandDisplay, c.SessionType), c.Possible)
        << c.Platform << " " << (c.WaylandDisplay ? c.WaylandDisplay : "-") << " "
        << (c.SessionType ? c.SessionType : "-");
  }
}

TEST(SessionKind, TheClipboardRouteIsDataControlThenXThenTheToolkit) {
  using R = TClipboardRoute;
  struct TCase {
    bool Wayland, DataControl;
    const char* Display;
    TClipboardRoute Route;
  };
  const TCase cases[] = {
      {true, true, ":0", R::DataControl},  // the compositor's own clipboard beats its X mirror
      {true, true, nullptr, R::DataControl},
      {true, false, ":0", R::X11},  // a desktop that mirrors its clipboard to X programs
      {true, false, nullptr, R::Toolkit},
      {true, false, "", R::Toolkit},
      {false, false, ":0", R::X11},
      {false, true, ":0", R::X11},  // no Wayland session: a stray compositor is not the desktop's
      {false, false, nullptr, R::Toolkit},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ChooseClipboardRoute(c.Wayland, c.DataControl, c.Display), c.Route)
        << c.Wayland << " " << c.DataControl << " " << (c.Display ? c.Display : "-");
  }
}

// Every session our users run, and the tests' stand-ins: which clipboard, change notices, command
// way and keys each process gets.
TEST(SessionKind, EachSessionGetsItsServicesFromOnePlan) {
  using C = TClipboardKind;
  using S = TChangeSource;
  using W = TCommandWay;
  struct TCase {
    const char* Name;
    TSessionFacts Facts;
    C Clipboard;
    S Changes;
    W Command;
    bool X11Keys, VirtualKeyboard, MenusInWindow;
  };
  const TCase cases[] = {
      {"X11 desktop",
       {nullptr, "x11", ":0", false, "xcb"},
       C::X11,
       S::Toolkit,
       W::X11,
       true,
       false,
       false},
      {"kbank on X11 before its toolkit starts",
       {nullptr, "x11", ":0", false, ""},
       C::Toolkit,
       S::Toolkit,
       W::X11,
       false,
       false,
       false},
      {"sway or KDE: data-control",
       {"wayland-1", "wayland", ":1", true, "wayland"},
       C::DataControl,
       S::DataControl,
       W::DataControl,
       false,
       true,
       true},
      {"data-control beside a toolkit on XWayland",
       {"wayland-1", "wayland", ":1", true, "xcb"},
       C::DataControl,
       S::DataControl,
       W::DataControl,
       false,
       true,
       true},
      {"GNOME: mirrored to XWayland",
       {"wayland-0", "wayland", ":0", false, "wayland"},
       C::MirroredX11,
       S::X11,
       W::X11,
       false,
       false,
       true},
      {"GNOME with the toolkit on XWayland",
       {"wayland-0", "wayland", ":0", false, "xcb"},
       C::X11,
       S::Toolkit,
       W::X11,
       false,
       false,
       true},
      {"Wayland without data-control or X",
       {"wayland-0", "wayland", nullptr, false, "wayland"},
       C::Toolkit,
       S::Toolkit,
       W::Refused,
       false,
       false,
       true},
      {"a session type without a display",
       {nullptr, "wayland", nullptr, true, ""},
       C::Toolkit,
       S::Toolkit,
       W::Refused,
       false,
       false,
       true},
      {"tests offscreen on Xvfb",
       {nullptr, nullptr, ":99", false, "offscreen"},
       C::Toolkit,
       S::Toolkit,
       W::Toolkit,
       false,
       false,
       false},
      {"tests offscreen beside sway",
       {"wayland-1", nullptr, nullptr, true, "offscreen"},
       C::DataControl,
       S::DataControl,
       W::DataControl,
       false,
       true,
       true},
      {"no display at all",
       {nullptr, nullptr, nullptr, false, "offscreen"},
       C::Toolkit,
       S::Toolkit,
       W::Toolkit,
       false,
       false,
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TDesktopPlan plan = PlanDesktop(c.Facts);
    EXPECT_EQ(plan.Clipboard, c.Clipboard);
    EXPECT_EQ(plan.Changes, c.Changes);
    EXPECT_EQ(plan.Command, c.Command);
    EXPECT_EQ(plan.X11Keys, c.X11Keys);
    EXPECT_EQ(plan.VirtualKeyboard, c.VirtualKeyboard);
    EXPECT_EQ(plan.MenusInWindow, c.MenusInWindow);
    EXPECT_EQ(plan.PortalShortcuts, plan.WaylandSession);
  }
}

TEST(Help, UrlEncodesThePathAndNamesTheContext) {
  EXPECT_EQ(HelpUrl("/opt/Kestrix #2/", 330),
            "file:///opt/Kestrix%20%232/HELP/kestrix.html#context-330");
}

TEST(Help, MissingFileIsReportedAndPresentFileOpened) {
  TTempDir dir;
  test::TTestPlatform platform;
  THtmlHelp help(dir.Path(), platform.Shell, platform.Dialogs);
  help.ShowHelp(230);
  ASSERT_EQ(platform.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(platform.Dialogs.Messages[0].Caption, "Error");
  EXPECT_NE(platform.Dialogs.Messages[0].Text.find(dir.Path() + "HELP/kestrix.html"),
            std::string::npos);
  EXPECT_TRUE(platform.Shell.Urls.empty());

  std::filesystem::create_directories(dir / "HELP");
  WriteText(dir / "HELP/kestrix.html", "<html></html>");
  help.ShowHelp(390);
  EXPECT_EQ(platform.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(platform.Shell.Urls, Words{HelpUrl(dir.Path(), 390)});
}

TEST(Process, EditorRunsOnTheFileAndIsWaitedFor) {
  TTempDir dir;
  const std::string file = dir / "tmp file.txt";
  WriteText(file, "before");
  // The editor field is split into words; the file comes as one more word, blanks and all.
  auto process = StartProgramOnFile("/bin/sh -c 'sleep 0.3; printf edited > \"$0\"'", file);
  ASSERT_TRUE(process);
  int steps = 0;
  WaitForProcess(*process, [&] { ++steps; });
  EXPECT_TRUE(process->Finished());
  EXPECT_GE(steps, 1) << "the callback runs while the program is still running";
  EXPECT_LE(steps, 50);
  EXPECT_EQ(ReadText(file), "edited");
}

// The window closed while an editor runs: the wait ends, and the editor is left running.
TEST(Process, AWaitGivenUpLeavesTheProgramRunning) {
  TTempDir dir;
  auto process = StartProgramOnFile("/bin/sh -c 'sleep 1'", dir / "file");
  ASSERT_TRUE(process);
  int steps = 0;
  EXPECT_FALSE(WaitForProcess(
      *process, [&] { ++steps; }, [&] { return steps == 2; }));
  EXPECT_EQ(steps, 2);
  EXPECT_FALSE(process->Finished());
  EXPECT_TRUE(WaitForProcess(*process, {}));
}

TEST(Process, ProgramsThatCannotStart) {
  EXPECT_FALSE(StartProgramOnFile("/nonexistent/editor --x", "/tmp/f"));
  EXPECT_FALSE(StartProgramOnFile("no-such-editor-kestrix", "/tmp/f"));
  EXPECT_FALSE(StartProgramOnFile("'unclosed", "/tmp/f"));
  EXPECT_FALSE(StartProgramOnFile("   ", "/tmp/f"));
}

TEST(Process, DesktopFileIdsResolveThroughFoldersAndDashes) {
  TTempDir dir;
  std::filesystem::create_directories(dir / "first");
  std::filesystem::create_directories(dir / "second/kde");
  WriteText(dir / "second/plain.desktop", "");
  WriteText(dir / "first/plain.desktop", "");
  WriteText(dir / "second/kde/editor.desktop", "");
  const Words folders = {dir / "first", dir / "second"};
  EXPECT_EQ(FindDesktopFile("plain.desktop", folders), dir / "first/plain.desktop");
  EXPECT_EQ(FindDesktopFile("kde-editor.desktop", folders), dir / "second/kde/editor.desktop");
  EXPECT_EQ(FindDesktopFile("absent.desktop", folders), "");
  EXPECT_EQ(FindDesktopFile("../first/plain.desktop", folders), "");
}

TEST(ScriptedDialogs, StrictDialogsFailOnBoxesNobodyExpected) {
  test::TScriptedDialogs dialogs;
  dialogs.Strict = true;
  dialogs.MessageAnswers.push_back(TMsgResult::No);
  EXPECT_FALSE(AskConfirmation(dialogs, "Expected?"));
  EXPECT_NONFATAL_FAILURE(ShowError(dialogs, "Surprise"),
                          "unexpected message box: Error: Surprise");
  std::string value = "old";
  EXPECT_NONFATAL_FAILURE(dialogs.InputQuery("Caption", "Prompt", value), "unexpected input box");
  EXPECT_EQ(value, "old");
  std::string file;
  EXPECT_NONFATAL_FAILURE(dialogs.OpenFileDialog(TFileKind::Program, "All files (*.*)|*.*", file),
                          "unexpected file dialog");
  EXPECT_EQ(dialogs.FileDialogs, Words{"open|All files (*.*)|*.*|"});
}

TEST(TempFile, NewFilesInTmpdirWithThePrefixRemovedAtTheEnd) {
  TTempDir dir;
  TEnv tmp("TMPDIR", dir.Path().c_str());
  std::string kept;
  {
    TTempFile first("kbx"), second("kbx");
    ASSERT_TRUE(first.IsOpen());
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_EQ(first.Path().rfind(dir.Path() + "kbx", 0), 0u) << first.Path();
    EXPECT_TRUE(FileExists(first.Path()));
    EXPECT_TRUE(first.Close());
    second.Remove();
    EXPECT_EQ(second.Path(), "");
    kept = first.Path();
  }
  EXPECT_FALSE(FileExists(kept)) << "removed when it goes out of scope";
  TEnv missing("TMPDIR", (dir.Path() + "absent").c_str());
  TTempFile none("kbx");
  EXPECT_FALSE(none.IsOpen());
  EXPECT_EQ(none.Path(), "");
}

}  // namespace
}  // namespace kestrix
