// What `kestrix` makes of its command line.
#include <gtest/gtest.h>

#include "launcher/LauncherCommandLine.h"

namespace kestrix {
namespace {

TEST(LauncherCommandLine, CommandsOfTheDesktopsShortcutsAndUsageErrors) {
  using K = TLauncherRequest;
  struct TCase {
    std::vector<std::string> Arguments;
    TLauncherRequest::TKind Kind;
    TLauncherAction Action = TLauncherAction::Paste;
    int Number = -1;
  };
  const TCase cases[] = {
      {{}, K::Start},
      {{"-platform", "offscreen"}, K::Start},  // the toolkit's own
      {{"--paste", "3"}, K::Act, TLauncherAction::PasteNumber, 3},
      {{"--copy", "0"}, K::Act, TLauncherAction::CopyNumber, 0},
      {{"--copy", "9"}, K::Act, TLauncherAction::CopyNumber, 9},
      {{"--menu", "paste"}, K::Act, TLauncherAction::Paste},
      {{"--menu", "copy"}, K::Act, TLauncherAction::Copy},
      {{"--menu", "copy-empty"}, K::Act, TLauncherAction::CopyEmpty},
      {{"--menu", "card"}, K::Act, TLauncherAction::Card},
      {{"--menu", "banks"}, K::Act, TLauncherAction::BankChange},
      {{"--status"}, K::Status},
      {{"--help"}, K::Help},
      {{"--bind-gnome-shortcuts"}, K::BindGnome},
      {{"--unbind-gnome-shortcuts"}, K::UnbindGnome},
      {{"--bind-gnome-shortcuts", "--paste", "1"}, K::Usage},
      {{"--paste"}, K::Usage},
      {{"--paste", "10"}, K::Usage},
      {{"--paste", "-1"}, K::Usage},
      {{"--copy", "x"}, K::Usage},
      {{"--menu"}, K::Usage},
      {{"--menu", "Paste"}, K::Usage},
      {{"--menu", "paste-number"}, K::Usage},
      {{"--paste", "1", "--copy", "2"}, K::Usage},
      {{"--version"}, K::Usage},
      {{"paste"}, K::Usage},
  };
  for (const TCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.Arguments) shown += a + " ";
    const TLauncherRequest request = ParseLauncherArguments(c.Arguments);
    EXPECT_EQ(request.Kind, c.Kind) << shown;
    if (c.Kind == K::Usage) {
      EXPECT_FALSE(request.Error.empty()) << shown;
    }
    if (c.Kind != K::Act) continue;
    EXPECT_EQ(request.Action, c.Action) << shown;
    EXPECT_EQ(request.Number, c.Number) << shown;
  }
}

TEST(LauncherCommandLine, ActionNamesGoBothWays) {
  for (TLauncherAction action :
       {TLauncherAction::Paste, TLauncherAction::Copy, TLauncherAction::CopyEmpty,
        TLauncherAction::Card, TLauncherAction::BankChange, TLauncherAction::PasteNumber,
        TLauncherAction::CopyNumber})
    EXPECT_EQ(ActionNamed(ActionName(action)), action) << ActionName(action);
  EXPECT_FALSE(ActionNamed("everything"));
  EXPECT_EQ(ActionDescription(TLauncherAction::CopyNumber, 5), "Copy into clipboard 5");
}

}  // namespace
}  // namespace kestrix
