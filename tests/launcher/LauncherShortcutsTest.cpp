// Which stored shortcuts the launcher grabs, and as which X keys.
#include <gtest/gtest.h>

#include <algorithm>

#include "launcher/LauncherShortcuts.h"

namespace kestrix {
namespace {

constexpr std::uint16_t CtrlAlt = xmControl | xmMod1;

TEST(LauncherShortcuts, AFreshRecordTakesTheLettersAndDigitsWithCtrlAltOnly) {
  TOptionsRecord options;
  SetDefaultOptions(options);
  const auto list = LauncherShortcuts(options);
  ASSERT_EQ(list.size(), 25u);
  struct TExpected {
    TLauncherAction Action;
    int Number;
    std::uint32_t KeySym;
    std::uint16_t Modifiers;
  };
  const TExpected expected[] = {
      {TLauncherAction::Paste, -1, 'q', CtrlAlt},
      {TLauncherAction::Copy, -1, 'w', CtrlAlt},
      {TLauncherAction::CopyEmpty, -1, 'e', CtrlAlt},
      {TLauncherAction::Card, -1, 'p', CtrlAlt},
      {TLauncherAction::BankChange, -1, 'b', CtrlAlt},
      {TLauncherAction::PasteNumber, 0, '0', CtrlAlt},
      {TLauncherAction::PasteNumber, 3, '3', CtrlAlt},
      {TLauncherAction::PasteNumber, 9, '9', CtrlAlt},
      {TLauncherAction::CopyNumber, 0, '0', CtrlAlt | xmShift},
      {TLauncherAction::CopyNumber, 5, '5', CtrlAlt | xmShift},
      {TLauncherAction::CopyNumber, 9, '9', CtrlAlt | xmShift},
  };
  for (const TExpected& e : expected) {
    auto found = std::find_if(list.begin(), list.end(), [&](const TLauncherShortcut& s) {
      return s.Action == e.Action && s.Number == e.Number;
    });
    ASSERT_NE(found, list.end()) << static_cast<int>(e.Action) << " " << e.Number;
    EXPECT_EQ(found->Key, (TKeyCombination{e.KeySym, e.Modifiers}))
        << static_cast<int>(e.Action) << " " << e.Number;
  }
  // No program loses Ctrl+letter, Ctrl+digit or Alt+digit to a fresh launcher.
  for (const TLauncherShortcut& s : list) EXPECT_EQ(s.Key.XModifiers & CtrlAlt, CtrlAlt);

  options.DigitShortcuts = 0;
  EXPECT_EQ(LauncherShortcuts(options).size(), 5u);
}

TEST(LauncherShortcuts, StoredShortcutsAreUsedAsTheyAre) {
  TOptionsRecord options;
  SetDefaultOptions(options);
  options.DigitShortcuts = 0;
  options.PasteHotKey = {'Q', hmCtrl};                    // kept from an older options file
  options.CardHotKey = {0x74, hmCtrl | hmShift | hmAlt};  // F5
  const auto list = LauncherShortcuts(options);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].Key, (TKeyCombination{'q', xmControl}));
  EXPECT_EQ(list[3].Key, (TKeyCombination{0xffc2u, xmControl | xmShift | xmMod1}));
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
  options.PasteHotKey = {'5', hmCtrl | hmAlt};  // Ctrl+Alt+5 is then the paste menu
  list = LauncherShortcuts(options);
  // Paste (Ctrl+Alt+5), banks change (Ctrl+Alt+Q), nine paste digits, ten copy digits.
  ASSERT_EQ(list.size(), 21u);
  for (const auto& s : list)
    EXPECT_FALSE(s.Action == TLauncherAction::PasteNumber && s.Number == 5);
}

}  // namespace
}  // namespace kestrix
