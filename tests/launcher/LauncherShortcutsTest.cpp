// Which stored shortcuts the launcher grabs, and as which X keys.
#include <gtest/gtest.h>

#include "launcher/LauncherShortcuts.h"

namespace kestrix {
namespace {

TEST(LauncherShortcuts, StoredShortcutsBecomeXKeysWithDigitsOnlyWhenAsked) {
  TOptionsRecord options;
  SetDefaultOptions(options);
  options.CardHotKey = {0x74, hmCtrl | hmShift | hmAlt};  // F5
  auto list = LauncherShortcuts(options);
  ASSERT_EQ(list.size(), 25u);
  EXPECT_EQ(list[0].Action, TLauncherAction::Paste);
  EXPECT_EQ(list[0].Key.KeySym, 'q');
  EXPECT_EQ(list[0].Key.XModifiers, xmControl);
  EXPECT_EQ(list[3].Action, TLauncherAction::Card);
  EXPECT_EQ(list[3].Key.KeySym, 0xffc2u);
  EXPECT_EQ(list[3].Key.XModifiers, xmControl | xmShift | xmMod1);
  EXPECT_EQ(list[5].Action, TLauncherAction::PasteNumber);
  EXPECT_EQ(list[5].Number, 0);
  EXPECT_EQ(list[5].Key.KeySym, '0');
  EXPECT_EQ(list[24].Action, TLauncherAction::CopyNumber);
  EXPECT_EQ(list[24].Number, 9);
  EXPECT_EQ(list[24].Key.XModifiers, xmMod1);

  options.DigitShortcuts = 0;
  EXPECT_EQ(LauncherShortcuts(options).size(), 5u);
}

TEST(LauncherShortcuts, UnusableOrRepeatedShortcutsAreNotGrabbed) {
  TOptionsRecord options;
  SetDefaultOptions(options);
  options.DigitShortcuts = 0;
  options.CopyHotKey = {'X', 0};                   // a bare key would be taken from every program
  options.CopyEmptyHotKey = {'X', hmShift};        // so would a shifted one
  options.CardHotKey = {0x10050, hmCtrl};          // no such key (not "P" cut to 16 bits)
  options.BankChangeHotKey = options.PasteHotKey;  // the first keeps it
  auto list = LauncherShortcuts(options);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Action, TLauncherAction::Paste);

  options.DigitShortcuts = 1;
  options.PasteHotKey = {'5', hmCtrl};  // Ctrl+5 is then the paste menu, not clipboard 5
  list = LauncherShortcuts(options);
  ASSERT_EQ(list.size(), 21u);  // paste, banks change (Ctrl+Q), nine Ctrl digits, ten Alt digits
  for (const auto& s : list)
    EXPECT_FALSE(s.Action == TLauncherAction::PasteNumber && s.Number == 5);
}

}  // namespace
}  // namespace kestrix
