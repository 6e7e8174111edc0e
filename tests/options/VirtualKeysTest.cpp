#include <gtest/gtest.h>

#include <set>
#include <string>

#include "options/SettingsFields.h"
#include "options/Shortcut.h"
#include "options/VirtualKeys.h"

namespace kestrix {
namespace {

TEST(VirtualKeys, EachKindMapsBothWaysBetweenCodeAndKeySym) {
  struct TCase {
    int Code;
    std::uint32_t KeySym;
    const char* Name;
  };
  const TCase cases[] = {
      {'W', 0x77, "W"},         {'A', 0x61, "A"},        {'Z', 0x7a, "Z"},
      {'0', 0x30, "0"},         {'9', 0x39, "9"},        {0x70, 0xffbe, "F1"},
      {0x74, 0xffc2, "F5"},     {0x87, 0xffd5, "F24"},   {0x25, 0xff51, "Left"},
      {0x26, 0xff52, "Up"},     {0x27, 0xff53, "Right"}, {0x28, 0xff54, "Down"},
      {0x24, 0xff50, "Home"},   {0x23, 0xff57, "End"},   {0x21, 0xff55, "PgUp"},
      {0x22, 0xff56, "PgDown"}, {0x2D, 0xff63, "Ins"},   {0x2E, 0xffff, "Del"},
      {0x20, 0x20, "Space"},    {0x09, 0xff09, "Tab"},   {0x60, 0xffb0, "Num+0"},
      {0x69, 0xffb9, "Num+9"},  {0x6A, 0xffaa, "Num+*"}, {0x6B, 0xffab, "Num++"},
      {0x6D, 0xffad, "Num+-"},  {0x6E, 0xffae, "Num+."}, {0x6F, 0xffaf, "Num+/"},
      {0xBA, 0x3b, ";"},        {0xBB, 0x3d, "="},       {0xBC, 0x2c, ","},
      {0xBD, 0x2d, "-"},        {0xBE, 0x2e, "."},       {0xBF, 0x2f, "/"},
      {0xC0, 0x60, "`"},        {0xDB, 0x5b, "["},       {0xDC, 0x5c, "\\"},
      {0xDD, 0x5d, "]"},        {0xDE, 0x27, "'"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TVirtualKey* byCode = FindVirtualKey(c.Code);
    ASSERT_NE(byCode, nullptr);
    EXPECT_EQ(byCode->KeySym, c.KeySym);
    EXPECT_EQ(byCode->Name, c.Name);
    EXPECT_EQ(FindVirtualKeyBySym(c.KeySym), byCode);
  }
  EXPECT_EQ(FindVirtualKeyBySym(0x57), FindVirtualKey('W')) << "upper-case keysym of a letter";
  for (int code : {0, 0x10, 0x11, 0x12, 0x5B, 0x88, 0xFF, 0x1057})
    EXPECT_EQ(FindVirtualKey(code), nullptr) << code;
  EXPECT_EQ(FindVirtualKeyBySym(0xffe1), nullptr) << "Shift_L is no key of a shortcut";
}

TEST(VirtualKeys, CodesKeySymsAndNamesAreEachUsedOnce) {
  std::set<int> codes;
  std::set<std::uint32_t> syms;
  std::set<std::string> names;
  for (const TVirtualKey& key : VirtualKeys()) {
    EXPECT_TRUE(codes.insert(key.Code).second) << key.Code;
    EXPECT_TRUE(syms.insert(key.KeySym).second) << key.KeySym;
    EXPECT_TRUE(names.insert(std::string(key.Name)).second) << key.Name;
    EXPECT_EQ(FindVirtualKeyBySym(key.KeySym), &key);
  }
}

TEST(Shortcut, StoredModifierBitsAndCodesConvertBothWays) {
  // Ctrl+Shift+F5 as the other system's files hold it: code 0x74, modifiers 4 + 2.
  const TShortcut ctrlShiftF5 = HotKeyToShortcut({0x74, 6});
  EXPECT_EQ(ctrlShiftF5, (TShortcut{0x74, true, true, false}));
  EXPECT_EQ(ShortcutToHotKey(ctrlShiftF5).Key, 0x74);
  EXPECT_EQ(ShortcutToHotKey(ctrlShiftF5).Modifiers, 6);
  EXPECT_EQ(ShortcutToHotKey(HotKeyToShortcut({'Q', 1})).Modifiers, 1);
  EXPECT_EQ(ShortcutToHotKey(HotKeyToShortcut({'Q', 7})).Modifiers, 7);
  EXPECT_EQ(ShortcutToHotKey({}).Key, 0);
  EXPECT_EQ(ShortcutToHotKey({}).Modifiers, 0);
}

TEST(Shortcut, OnlyATableKeyWithCtrlOrAltIsAccepted) {
  EXPECT_TRUE(IsAcceptedShortcut({'Q', false, true, false}));
  EXPECT_TRUE(IsAcceptedShortcut({0x74, true, false, true}));
  EXPECT_FALSE(IsAcceptedShortcut({'Q', false, false, false})) << "a key alone";
  EXPECT_FALSE(IsAcceptedShortcut({'Q', true, false, false})) << "with Shift alone";
  EXPECT_FALSE(IsAcceptedShortcut({0x5B, false, true, false})) << "a key without a code";
  EXPECT_FALSE(IsAcceptedShortcut({0, false, true, false}));
}

TEST(SettingsFields, BoundsReplaceWhatIsOutsideAndKeepWhatIsInside) {
  struct TCase {
    const char* Text;
    TFieldBounds Bounds;
    const char* Expected;
  };
  const TCase cases[] = {
      {"abc", FontSizeBounds, "8"},
      {"200", FontSizeBounds, "128"},
      {"3", FontSizeBounds, "8"},
      {"40", FontSizeBounds, "40"},
      {"", FontSizeBounds, "8"},
      {"12px", FontSizeBounds, "8"},
      {"-", FontSizeBounds, "8"},
      {"99999999999999999999999", FontSizeBounds, "128"},
      {"65", DescriptionLengthBounds, "65"},
      {"-1", DescriptionLengthBounds, "0"},
      {"251", DescriptionLengthBounds, "250"},
      {"x", DescriptionLengthBounds, "60"},
      {"20", LauncherClipCountBounds, "10"},
      {"4", LauncherClipCountBounds, "5"},
      {"7", LauncherClipCountBounds, "7"},
      {"", LauncherClipCountBounds, "10"},
  };
  for (const TCase& c : cases) EXPECT_EQ(BoundedFieldText(c.Text, c.Bounds), c.Expected) << c.Text;
  EXPECT_EQ(WholeNumber(" 12 "), 12);
  EXPECT_EQ(WholeNumber("+7"), 7);
  EXPECT_EQ(WholeNumber("1 2"), std::nullopt);
}

}  // namespace
}  // namespace kestrix
