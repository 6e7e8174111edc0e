// The shortcut control under real key presses on the X server, typed with xdotool: what a key
// press reports there (the shifted character, the keypad) differs from synthetic events.
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "support/Xdotool.h"
#include "options/dialog/HotKeyEdit.h"

namespace kestrix {
namespace {

using test::Xdotool;

TEST(HotKeyEditOnX11, RealKeyPressesGiveTheStoredCodes) {
  if (QGuiApplication::platformName() != "xcb")
    GTEST_SKIP() << "needs an X server: run under xvfb-run";
  THotKeyEdit edit;
  edit.SetHotKey({'Q', hmCtrl});
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  ASSERT_TRUE(Xdotool({"windowfocus", "--sync", QString::number(edit.winId())}))
      << "xdotool is missing or failed";
  ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));

  struct TCase {
    const char* Keys;
    THotKeyDef Expected;  // what the control holds afterwards
  };
  const TCase cases[] = {
      {"ctrl+shift+F5", {0x74, hmCtrl | hmShift}},
      {"a", {0x74, hmCtrl | hmShift}},        // a key alone: refused
      {"shift+b", {0x74, hmCtrl | hmShift}},  // with Shift alone: refused
      {"ctrl+shift+1", {'1', hmCtrl | hmShift}},
      {"alt+semicolon", {0xBA, hmAlt}},
      {"ctrl+shift+semicolon", {0xBA, hmCtrl | hmShift}},
      {"ctrl+alt+Next", {0x22, hmCtrl | hmAlt}},
      {"alt+KP_Multiply", {0x6A, hmAlt}},
      {"ctrl+KP_Home", {0x24, hmCtrl}},  // the keypad without Num Lock
      {"ctrl+w", {'W', hmCtrl}},
  };
  for (const TCase& c : cases) {
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", c.Keys})) << c.Keys;
    QTest::qWait(50);
    EXPECT_EQ(edit.HotKey().Key, c.Expected.Key) << c.Keys;
    EXPECT_EQ(edit.HotKey().Modifiers, c.Expected.Modifiers) << c.Keys;
  }
  EXPECT_EQ(edit.text(), "Ctrl+W");
}

}  // namespace
}  // namespace kestrix
