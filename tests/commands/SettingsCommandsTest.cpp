// File > Settings...: the dialog on the live record, and the viewer font applied after it.
#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "support/FormFixture.h"
#include "options/dialog/SettingsForm.h"

namespace kestrix::test {
namespace {

// Answers the settings dialog once it is up: `change` sets its controls, then Ok or Cancel.
void AnswerSettings(bool ok, std::function<void(TSettingsForm&)> change) {
  QTimer::singleShot(0, [ok, change] {
    auto* dialog = qobject_cast<TSettingsForm*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no settings dialog";
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      return;
    }
    change(*dialog);
    (ok ? dialog->Button1 : dialog->Button2)->click();
  });
}

TEST_F(FormTest, SettingsChangeTheLiveRecordOnlyOnOkAndTheViewerFontFollows) {
  platform.Dialogs.Strict = true;
  platform.Dialogs.Fonts = {"DejaVu Sans", "DejaVu Serif"};
  TForm1& f = Start();
  // The stored default family is not installed: the desktop's fixed-width font.
  EXPECT_EQ(Memo1(f)->font(), QFontDatabase::systemFont(QFontDatabase::FixedFont));

  Memo1(f)->setFont(QFont("DejaVu Serif", 30));
  AnswerSettings(false, [](TSettingsForm& d) {
    d.ComboBox1->setCurrentIndex(d.ComboBox1->findText("DejaVu Sans"));
    d.ComboBox4->setEditText("5");
  });
  Action(f, "Settings1")->trigger();
  EXPECT_EQ(f.Options().LauncherClipCount, 20);
  EXPECT_EQ(ViewerFontName(f.Options()), "MS Sans Serif");
  EXPECT_EQ(Memo1(f)->font(), QFontDatabase::systemFont(QFontDatabase::FixedFont))
      << "applied again after Cancel";

  AnswerSettings(true, [](TSettingsForm& d) {
    d.ComboBox1->setCurrentIndex(d.ComboBox1->findText("DejaVu Sans"));
    d.ComboBox2->setEditText("20");
  });
  Action(f, "Settings1")->trigger();
  EXPECT_EQ(f.Options().LauncherClipCount, 10);
  EXPECT_EQ(ViewerFontName(f.Options()), "DejaVu Sans");
  EXPECT_EQ(Memo1(f)->font().family(), "DejaVu Sans");
  EXPECT_LE(QFontMetrics(Memo1(f)->font()).height(), 20);
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
}

}  // namespace
}  // namespace kestrix::test
