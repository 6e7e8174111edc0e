// Makes the README's picture of the main window: a few banks in a fresh AppDir, the window
// shown with the first bank selected, saved as PNG. Run by scripts/screenshot.sh under Xvfb.
// With a second argument it pictures one of the dialogs instead: "bankinfo", "sharedbank",
// "login", "editorchoice" (offering the programs of this desktop, as the manager would), the
// settings dialog on its first page ("settings") or its second ("settings-launcher"), the export
// dialog with a bank selected ("export"), or the progress dialog part way through an export
// ("progress").
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "archive/dialog/ExportForm.h"
#include "archive/dialog/ProgressForm.h"
#include "commands/AboutForm.h"
#include "commands/BankInfoForm.h"
#include "commands/EditorChoiceForm.h"
#include "commands/LoginForm.h"
#include "commands/SharedBankForm.h"
#include "options/dialog/SettingsForm.h"
#include "platform/linux/LinuxPlatform.h"
#include "base/FieldText.h"
#include "platform/EditorPrograms.h"
#include "store/BankFiles.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"
#include "support/FormControls.h"
#include "window/StringGrid.h"

using namespace kestrix;
using namespace kestrix::test;

// The window alone, or the whole screen to see how the window manager frames it.
QPixmap Picture(QWidget& window) {
  if (std::getenv("KESTRIX_SCREENSHOT_SCREEN") && window.screen())
    return window.screen()->grabWindow(0);
  return window.grab();
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr,
                 "usage: window_screenshot OUTPUT.png "
                 "[bankinfo|sharedbank|login|editorchoice|settings|settings-launcher|export|"
                 "progress|about|find]\n"
                 "With KESTRIX_SCREENSHOT_SCREEN set, the whole screen is saved: the window "
                 "manager's frame and title with it.\n");
    return 1;
  }
  QApplication app(argc, argv);
  test::TTempDir home;
  const std::string local = home / "LOCAL/";
  std::filesystem::create_directory(local);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

  auto work = test::MakeHeader("Work", {"Address", "", "Greeting", "", "Signature"});
  work.Clips[0].Flags = cfLocked;
  test::WriteBank(local, work);
  test::WriteTextClip(local + "Work.000", "221B Baker Street, London NW1 6XE");
  test::WriteTextClip(local + "Work.002", "Dear colleagues, thank you for the meeting today.");
  test::WriteTextClip(local + "Work.003", "SELECT name, size FROM banks ORDER BY name;");
  test::WriteTextClip(local + "Work.004", "Best regards,\r\nThe team");
  test::WriteBank(local, test::MakeHeader("Snippets"));
  TBankSecurity security{true, "team", "secret", baPasting | baCopying};
  WriteBankFile(local + "Archive.clb", NewBankHeader("Archive", security));

  TOptionsRecord options;
  SetDefaultOptions(options);
  options.Autostart = 0;
  options.CurrentBank = 0;
  options.BankCount = 3;
  test::WriteOptionsFile(home / "options.dat", options,
                         {test::MakeEntry("Work"), test::MakeEntry("Snippets"),
                          test::MakeEntry("Archive", bkNetwork, local)});

  TLinuxPlatform services(home.Path());
  TWindowComposer manager(services.Platform, home.Path());
  TForm1& form = manager.Window();
  const std::string dialog = argc == 3 ? argv[2] : "";
  if (!dialog.empty() && dialog != "find") {
    std::unique_ptr<QDialog> shown;
    // The progress dialog's view of an export a third of the way through "Work"; no worker runs.
    TStopFlag stopFlag{0};
    TArchiveProgress progress;
    progress.Total = 3000;
    progress.Done = 1000;
    progress.SetBankMarks({{0, "Snippets"}, {600, "Work"}, {2000, "Archive"}});
    if (dialog == "bankinfo") {
      auto info = std::make_unique<TBankInfoForm>(services.Help);
      info->FillBankInfo(*form.Banks().BankAt(2));
      shown = std::move(info);
    } else if (dialog == "sharedbank") {
      auto shared = std::make_unique<TSharedBankForm>(services.Dialogs, services.Help);
      shared->Edit1->setText("Team notes");
      shared->Edit2->setText("/srv/share/kestrix");
      shared->CheckBox1->setChecked(true);
      shared->Edit3->setText("team");
      shared->Edit4->setText("secret");
      shared->CheckBox2->setChecked(true);
      shared->CheckBox3->setChecked(true);
      shown = std::move(shared);
    } else if (dialog == "login") {
      auto login = std::make_unique<TLoginForm>();
      login->Edit1->setText("team");
      shown = std::move(login);
    } else if (dialog == "editorchoice") {
      const char* path = std::getenv("PATH");
      shown = std::make_unique<TForm6>(
          ctText, services.Dialogs, FindEditorPrograms(EditorProgramFolders(), path ? path : ""));
    } else if (dialog == "settings" || dialog == "settings-launcher") {
      auto settings =
          std::make_unique<TSettingsForm>(form.Options(), services.Dialogs, services.Help);
      settings->show();  // fills the controls from the record
      if (dialog == "settings-launcher")
        settings->PageControl1->setCurrentWidget(settings->TabSheet2);
      shown = std::move(settings);
    } else if (dialog == "export") {
      auto exporting = std::make_unique<TForm7>(services.Platform, form.Banks(),
                                                [](int index) { return TreeImage(index); });
      exporting->ListView1->item(0)->setSelected(true);
      shown = std::move(exporting);
    } else if (dialog == "about") {
      shown = std::make_unique<TForm5>();
    } else if (dialog == "progress") {
      auto progressForm = std::make_unique<TForm8>(stopFlag, nullptr, &progress);
      progressForm->Frame = 6;
      shown = std::move(progressForm);
    } else {
      std::fprintf(stderr, "no dialog %s\n", dialog.c_str());
      return 1;
    }
    shown->show();
    bool saved = false;
    QTimer::singleShot(500, [&] {
      saved = Picture(*shown).save(QString::fromLocal8Bit(argv[1]), "PNG");
      // Not close() and quit(): the progress dialog refuses a close (it asks its work to stop
      // instead), and a refused close cancels the application's quit.
      shown->hide();
      QCoreApplication::exit(0);
    });
    app.exec();
    return saved ? 0 : 1;
  }
  // Wider than the first-start size, so that the descriptions show more than a word; the
  // columns keep the widths a first start gives them.
  form.resize(860, 540);
  form.show();
  // Xvfb has no window manager to make the window active: without that the grid would not take
  // the focus, and the bank tool bar would show instead of the clipboard one.
  QApplication::setActiveWindow(&form);
  ClipGrid(form)->setFocus();
  ClipGrid(form)->SetRow(3);
  if (dialog == "find") {
    // The find bar with a word typed that two clipboards hold.
    form.RunCommand("Find1");
    if (auto* edit = form.findChild<QLineEdit*>("FindEdit")) edit->setText("the");
  }
  bool saved = false;
  QTimer::singleShot(dialog == "find" ? 1500 : 500, [&] {
    saved = Picture(form).save(QString::fromLocal8Bit(argv[1]), "PNG");
    form.close();
  });
  app.exec();
  return saved ? 0 : 1;
}
