// The list of GNOME's custom keybindings as gsettings prints and reads it, and our part of it.
#include <gtest/gtest.h>

#include "launcher/GnomeShortcuts.h"

namespace kestrix {
namespace {

TEST(GnomeShortcuts, StringListsAsGSettingsPrintsThemAndBack) {
  using TList = std::vector<std::string>;
  struct TCase {
    const char* Text;
    bool Ok;
    TList Strings;
  };
  const TCase cases[] = {
      {"@as []\n", true, {}},
      {"[]", true, {}},
      {"['/a/']\n", true, {"/a/"}},
      {"['/a/', '/b c/']", true, {"/a/", "/b c/"}},
      {"[\"it's\", 'x\\\\y']", true, {"it's", "x\\y"}},
      {"['it\\'s']", true, {"it's"}},
      {"['/a/' '/b/']", false, {}},  // no comma
      {"['/a/", false, {}},
      {"'/a/'", false, {}},
      {"", false, {}},
  };
  for (const TCase& c : cases) {
    bool ok = !c.Ok;
    EXPECT_EQ(ParseGSettingsStrings(c.Text, ok), c.Strings) << c.Text;
    EXPECT_EQ(ok, c.Ok) << c.Text;
    if (!c.Ok) continue;
    bool again = false;
    EXPECT_EQ(ParseGSettingsStrings(GSettingsStrings(c.Strings), again), c.Strings) << c.Text;
    EXPECT_TRUE(again);
  }
}

TEST(GnomeShortcuts, OnlyOurPathsAreTakenOutAndPutBack) {
  const std::string ours = GnomeKestrixPathPrefix;
  const std::string folder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
  const std::vector<std::string> list = {folder + "custom0/", ours + "paste-1/",
                                         folder + "kestrixish/", ours + "old-one/"};
  EXPECT_EQ(WithoutOurBindings(list),
            (std::vector<std::string>{folder + "custom0/", folder + "kestrixish/"}));
  EXPECT_EQ(
      WithOurBindings(list, {{ours + "paste-2/", "", "", ""}}),
      (std::vector<std::string>{folder + "custom0/", folder + "kestrixish/", ours + "paste-2/"}));
}

TEST(GnomeShortcuts, BindingsRunTheCommandsOfTheirShortcuts) {
  TOptionsRecord options;
  SetDefaultOptions(options);
  options.DigitShortcuts = 0;
  const auto shortcuts = LauncherShortcuts(options);
  const auto bindings =
      GnomeBindings(shortcuts, {"q", "w", "e", "p", "b"}, "/opt/my programs/kestrix");
  ASSERT_EQ(bindings.size(), 5u);
  EXPECT_EQ(bindings[2].Path, std::string(GnomeKestrixPathPrefix) + "copy-empty/");
  EXPECT_EQ(bindings[2].Command, "'/opt/my programs/kestrix' --menu copy-empty");
  EXPECT_EQ(bindings[2].Binding, "<Control><Alt>e");
  EXPECT_EQ(GnomeAccelerator({'5', xmControl | xmMod1 | xmShift}, "5"), "<Control><Alt><Shift>5");
  EXPECT_EQ(GnomeAccelerator({0x12345678, xmControl}, ""), "");
}

}  // namespace
}  // namespace kestrix
