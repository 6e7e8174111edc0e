// The settings dialog under a window manager (openbox on the X server; run under xvfb-run): the
// frame it asks for has a title and a close button only, and once minimised it comes back when
// the window it blocks is activated. A picture of the screen is left beside the test,
// "settings-dialog-openbox.png", for a look.
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "support/Openbox.h"
#include "support/Xdotool.h"
#include "options/Options.h"
#include "options/dialog/SettingsForm.h"
#include "platform/linux/ModalDialogReturn.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"

namespace kestrix {
namespace {

using test::WaitUntil;
using test::Xdotool;
using test::Xprop;

// Skips the test, unless openbox manages the display.
#define REQUIRE_OPENBOX(openbox)                                                 \
  test::TOpenbox openbox;                                                        \
  if (const QString missing = test::OpenboxMissing(openbox); !missing.isEmpty()) \
  GTEST_SKIP() << missing.toStdString()

// The numbers of an X property of 32-bit values as xprop shows them, "= 0x3, 0x26, ...".
std::vector<unsigned> Numbers(const QString& property) {
  std::vector<unsigned> numbers;
  for (const QString& word : property.section('=', 1).split(',', Qt::SkipEmptyParts))
    numbers.push_back(word.trimmed().toUInt(nullptr, 0));
  return numbers;
}

TEST(SettingsFrameOnX11, TheSettingsAskForATitleAndACloseButtonOnly) {
  REQUIRE_OPENBOX(openbox);
  TOptionsRecord options;
  SetDefaultOptions(options);
  test::TScriptedDialogs dialogs;
  test::TScriptedHelp help;
  TSettingsForm settings(options, dialogs, help);
  settings.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
  const QString window = QString::number(settings.winId());
  QString actions;
  ASSERT_TRUE(WaitUntil([&] {
    actions = Xprop({"-id", window, "_NET_WM_ALLOWED_ACTIONS"});
    return actions.contains("_NET_WM_ACTION_CLOSE");
  })) << "openbox did not take the window: "
      << actions.toStdString();

  // The frame the program asks for: flags, functions, decorations.
  const QString motif = Xprop({"-id", window, "_MOTIF_WM_HINTS"});
  const std::vector<unsigned> hints = Numbers(motif);
  ASSERT_GE(hints.size(), 3u) << motif.toStdString();
  constexpr unsigned Functions = 1, Decorations = 2, All = 1;
  constexpr unsigned FuncMinimise = 0x8, FuncMaximise = 0x10, FuncClose = 0x20;
  constexpr unsigned DecorTitle = 0x8, DecorMinimise = 0x20, DecorMaximise = 0x40;
  EXPECT_EQ(hints[0] & (Functions | Decorations), Functions | Decorations);
  EXPECT_EQ(hints[1] & (All | FuncMinimise | FuncMaximise | FuncClose), FuncClose);
  EXPECT_EQ(hints[2] & (All | DecorTitle | DecorMinimise | DecorMaximise), DecorTitle);
  // Openbox takes away maximising; minimising it keeps for every window whatever the hints say,
  // see the next test for what it then does.
  EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MAXIMIZE")) << actions.toStdString();

  // The frame is drawn by openbox after it took the window.
  QTest::qWait(500);
  const QPixmap screen = settings.screen()->grabWindow(0);
  EXPECT_TRUE(screen.save("settings-dialog-openbox.png"));
}

TEST(SettingsFrameOnX11, AMinimisedDialogComesBackWhenItsWindowIsActivated) {
  REQUIRE_OPENBOX(openbox);
  TModalDialogReturn dialogReturn;
  QMainWindow main;
  main.resize(640, 480);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  TOptionsRecord options;
  SetDefaultOptions(options);
  test::TScriptedDialogs dialogs;
  test::TScriptedHelp help;
  // Without an owner, as the message boxes are: openbox minimises it alone.
  TSettingsForm settings(options, dialogs, help);
  settings.setWindowModality(Qt::ApplicationModal);
  settings.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
  const QString window = QString::number(settings.winId());
  ASSERT_TRUE(WaitUntil([&] {
    return Xprop({"-id", window, "_NET_WM_ALLOWED_ACTIONS"}).contains("_NET_WM_ACTION_CLOSE");
  }));

  // Minimised, the dialog leaves the window it blocks in view; openbox passes the focus to that
  // window at once, and the user may click it later: either way the dialog returns.
  ASSERT_TRUE(Xdotool({"windowminimize", "--sync", window}));
  EXPECT_FALSE(main.isMinimized());
  ASSERT_TRUE(Xdotool({"windowactivate", QString::number(main.winId())}));
  EXPECT_TRUE(WaitUntil([&] {
    return !settings.isMinimized() && QApplication::activeWindow() == &settings &&
           Xprop({"-id", window, "WM_STATE"}).contains("Normal");
  })) << Xprop({"-id", window, "WM_STATE"}).toStdString();
}

}  // namespace
}  // namespace kestrix
