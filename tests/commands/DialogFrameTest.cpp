// Every modal dialog of the program has a title and a close button only: a window manager that
// honours the hints offers no minimise, which would leave the main window blocked out of sight.
#include <QApplication>
#include <QDialog>
#include <QIcon>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "archive/dialog/ExportForm.h"
#include "archive/dialog/ProgressForm.h"
#include "commands/AboutForm.h"
#include "commands/BankInfoForm.h"
#include "commands/EditorChoiceForm.h"
#include "commands/LoginForm.h"
#include "commands/SharedBankForm.h"
#include "options/Options.h"
#include "options/dialog/SettingsForm.h"
#include "store/BankFormat.h"
#include "store/Banks.h"
#include "support/ScriptedPlatform.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

TEST(DialogFrame, EveryModalDialogHasOnlyATitleAndACloseButton) {
  test::TTestPlatform platform;
  test::TTempDir appDir;
  TBanks banks(appDir.Path());
  TOptionsRecord options;
  SetDefaultOptions(options);
  TStopFlag stopFlag{0};
  using TMake = std::function<std::unique_ptr<QDialog>()>;
  const std::vector<std::pair<const char*, TMake>> dialogs = {
      {"settings",
       [&] { return std::make_unique<TSettingsForm>(options, platform.Dialogs, platform.Help); }},
      {"editor choice",
       [&] {
         return std::make_unique<TForm6>(ctText, platform.Dialogs, std::vector<TEditorProgram>{});
       }},
      {"export",
       [&] {
         return std::make_unique<TForm7>(platform.Platform, banks, [](int) { return QIcon(); });
       }},
      {"progress", [&] { return std::make_unique<TForm8>(stopFlag, nullptr, nullptr); }},
      {"bank information", [&] { return std::make_unique<TBankInfoForm>(platform.Help); }},
      {"shared bank",
       [&] { return std::make_unique<TSharedBankForm>(platform.Dialogs, platform.Help); }},
      {"login", [] { return std::make_unique<TLoginForm>(); }},
      {"about", [] { return std::make_unique<TForm5>(); }},
  };
  for (const auto& [name, make] : dialogs) {
    const Qt::WindowFlags flags = make()->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog) << name;
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << name << ": buttons left to the platform";
    EXPECT_TRUE(flags & Qt::WindowTitleHint) << name;
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << name;
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) << name;
  }
}

}  // namespace
}  // namespace kestrix
