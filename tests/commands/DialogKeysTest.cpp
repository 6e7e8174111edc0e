// Enter in the program's dialogs, as on every desktop: it presses the button that has the focus,
// and from anywhere else the dialog's default button, Ok.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "commands/BankInfoForm.h"
#include "commands/LoginForm.h"
#include "commands/SharedBankForm.h"
#include "options/Options.h"
#include "options/dialog/SettingsForm.h"
#include "support/ScriptedPlatform.h"

namespace kestrix {
namespace {

struct TDialogCase {
  const char* Name;
  std::function<std::unique_ptr<QDialog>(test::TScriptedDialogs&, test::TScriptedHelp&)> Make;
  std::function<QWidget*(QDialog&)> Focused;  // where Enter is pressed
  int Result;                                 // how the dialog ended; -1: still open
  std::vector<int> Help;                      // help topics opened
};

TEST(DialogKeys, EnterPressesTheFocusedButtonOrElseOk) {
  static TOptionsRecord options;
  SetDefaultOptions(options);
  auto settings = [](test::TScriptedDialogs& d,
                     test::TScriptedHelp& h) -> std::unique_ptr<QDialog> {
    return std::make_unique<TSettingsForm>(options, d, h);
  };
  auto shared = [](test::TScriptedDialogs& d, test::TScriptedHelp& h) -> std::unique_ptr<QDialog> {
    return std::make_unique<TSharedBankForm>(d, h);
  };
  auto login = [](test::TScriptedDialogs&, test::TScriptedHelp&) -> std::unique_ptr<QDialog> {
    return std::make_unique<TLoginForm>();
  };
  auto info = [](test::TScriptedDialogs&, test::TScriptedHelp& h) -> std::unique_ptr<QDialog> {
    return std::make_unique<TBankInfoForm>(h);
  };
  const std::vector<TDialogCase> cases = {
      {"settings Cancel",
       settings,
       [](QDialog& d) -> QWidget* { return static_cast<TSettingsForm&>(d).Button2; },
       QDialog::Rejected,
       {}},
      {"settings Help",
       settings,
       [](QDialog& d) -> QWidget* { return static_cast<TSettingsForm&>(d).Button7; },
       -1,
       {390}},
      {"shared bank Cancel",
       shared,
       [](QDialog& d) -> QWidget* { return static_cast<TSharedBankForm&>(d).Button2; },
       QDialog::Rejected,
       {}},
      {"login Cancel",
       login,
       [](QDialog& d) -> QWidget* { return static_cast<TLoginForm&>(d).Button2; },
       QDialog::Rejected,
       {}},
      {"login password box",
       login,
       [](QDialog& d) -> QWidget* { return static_cast<TLoginForm&>(d).Edit2; },
       QDialog::Accepted,
       {}},
      {"bank information Help",
       info,
       [](QDialog& d) -> QWidget* { return static_cast<TBankInfoForm&>(d).Button2; },
       -1,
       {340}},
  };
  for (const TDialogCase& c : cases) {
    test::TScriptedDialogs dialogs;
    dialogs.Strict = true;
    test::TScriptedHelp help;
    std::unique_ptr<QDialog> dialog = c.Make(dialogs, help);
    dialog->setResult(-1);
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    QWidget* target = c.Focused(*dialog);
    target->setFocus();
    QApplication::processEvents();
    QTest::keyClick(target, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(dialog->result(), c.Result) << c.Name;
    EXPECT_EQ(dialog->isVisible(), c.Result == -1) << c.Name;
    EXPECT_EQ(help.Shown, c.Help) << c.Name;
  }
}

// F1 from any control of a dialog opens that dialog's help topic, as its Help button does.
TEST(DialogKeys, F1OpensTheDialogsOwnHelp) {
  static TOptionsRecord options;
  SetDefaultOptions(options);
  const struct {
    const char* Name;
    std::function<std::unique_ptr<QDialog>(test::TScriptedDialogs&, test::TScriptedHelp&)> Make;
    int Help;
  } cases[] = {
      {"settings",
       [](test::TScriptedDialogs& d, test::TScriptedHelp& h) -> std::unique_ptr<QDialog> {
         return std::make_unique<TSettingsForm>(options, d, h);
       },
       390},
      {"shared bank",
       [](test::TScriptedDialogs& d, test::TScriptedHelp& h) -> std::unique_ptr<QDialog> {
         return std::make_unique<TSharedBankForm>(d, h);
       },
       340},
      {"bank information",
       [](test::TScriptedDialogs&, test::TScriptedHelp& h) -> std::unique_ptr<QDialog> {
         return std::make_unique<TBankInfoForm>(h);
       },
       340},
  };
  for (const auto& c : cases) {
    test::TScriptedDialogs dialogs;
    dialogs.Strict = true;
    test::TScriptedHelp help;
    std::unique_ptr<QDialog> dialog = c.Make(dialogs, help);
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    QApplication::processEvents();
    QWidget* focused = dialog->focusWidget() ? dialog->focusWidget() : dialog.get();
    QTest::keyClick(focused, Qt::Key_F1);
    EXPECT_EQ(help.Shown, std::vector<int>{c.Help}) << c.Name;
    EXPECT_TRUE(dialog->isVisible()) << c.Name;
  }
}

}  // namespace
}  // namespace kestrix
