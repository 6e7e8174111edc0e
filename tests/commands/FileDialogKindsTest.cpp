// Each file dialog says what kind of file it looks for, so that it starts where the user last
// took one of that kind: archives, bank files, programs.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "archive/dialog/ExportForm.h"
#include "commands/EditorChoiceForm.h"
#include "options/dialog/SettingsForm.h"
#include "support/FormFixture.h"

namespace kestrix::test {
namespace {

TEST_F(FormTest, FileDialogsNameTheKindOfFileTheyLookFor) {
  platform.Dialogs.Strict = true;
  WriteOptions(0, {MakeBank("Work")});
  TForm1& f = Start();
  auto cancelNext = [&] { platform.Dialogs.FileAnswers.push_back(std::nullopt); };

  cancelNext();
  TriggerAction(f, "Importbanks1");
  cancelNext();
  TriggerAction(f, "Linktonetworkbank1");

  TForm7 exportForm(platform.Platform, f.Banks(), [](int) { return QIcon(); });
  exportForm.Button4->click();  // every bank
  cancelNext();
  exportForm.Button2->click();

  // The three "..." buttons of the settings.
  QTimer::singleShot(0, [&] {
    auto* settings = qobject_cast<TSettingsForm*>(QApplication::activeModalWidget());
    if (!settings) return ADD_FAILURE() << "no settings dialog";
    for (QPushButton* browse : {settings->Button4, settings->Button5, settings->Button6}) {
      cancelNext();
      browse->click();
    }
    settings->Button2->click();
  });
  TriggerAction(f, "Settings1");

  TForm6 choice(ctText, platform.Dialogs, {});
  cancelNext();
  choice.Button4->click();

  using K = TFileKind;
  EXPECT_EQ(platform.Dialogs.FileKinds, (std::vector<K>{K::Archive, K::Bank, K::Archive, K::Program,
                                                        K::Program, K::Program, K::Program}));
  EXPECT_TRUE(platform.Dialogs.FileAnswers.empty());
}

}  // namespace
}  // namespace kestrix::test
