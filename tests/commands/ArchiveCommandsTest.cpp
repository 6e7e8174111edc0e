// Exporting banks through the export dialog and its worker, and importing an archive from the
// File menu.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include "support/FormFixture.h"
#include "archive/Archive.h"
#include "archive/dialog/ExportForm.h"
#include "archive/dialog/ProgressForm.h"
#include "platform/linux/QtTaskRunner.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Listing(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(directory))
    names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The banks of an archive as `kbank list` names them, with the number of clipboards that hold
// something (placeholders of empty ones left out).
std::vector<std::string> ArchiveBanks(const std::string& path) {
  TArchiveListing listing;
  std::string error;
  EXPECT_EQ(ListArchiveFile(path, listing, error), TReadResult::Ok) << error;
  std::vector<std::string> banks;
  for (const auto& bank : listing.Banks)
    banks.push_back(bank.Name + ":" +
                    std::to_string(bank.ClipFileSizes.size() - bank.EmptyClips.size()));
  return banks;
}

TForm8* ProgressDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* form = qobject_cast<TForm8*>(widget)) return form;
  }
  return nullptr;
}

class ArchiveCommandsTest : public FormTest {
 protected:
  ArchiveCommandsTest() {
    platform.Dialogs.Strict = true;
    fs::create_directory(home / "tmp");
    fs::create_directory(home / "out");
    oldTmp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", (home / "tmp").c_str(), 1);
  }
  ~ArchiveCommandsTest() override {
    if (oldTmp_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", oldTmp_.c_str(), 1);
  }
  // The window with a local bank "Work" (clipboards 0 and 3), a shared bank "Shared" (in its
  // own folder) and a linked bank "Link".
  void StartWithBanks() {
    const std::string sharedDir = home / "shared/";
    fs::create_directory(sharedDir);
    WriteBank(sharedDir, "Shared");
    WriteTextClip(sharedDir + "Shared.005", "shared five");
    WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0, 3}),
                     MakeEntry("Shared", bkNetwork, sharedDir), MakeBank("Link", bkLinked)});
    Start();
  }
  std::unique_ptr<TForm7> ExportDialog() {
    return std::make_unique<TForm7>(platform.Platform, form->Banks(),
                                    [](int i) { return TreeImage(i); });
  }
  std::string Out() const { return home / "out/"; }

 private:
  std::string oldTmp_;
};

TEST_F(ArchiveCommandsTest, ExportDialogListsLocalAndSharedBanksOnly) {
  StartWithBanks();
  auto dialog = ExportDialog();
  EXPECT_EQ(dialog->windowTitle(), "Banks export");
  ASSERT_EQ(dialog->ListView1->count(), 2);
  const int images[] = {tiLocal, tiNetwork};
  const char* names[] = {"Work", "Shared"};
  for (int row = 0; row < 2; ++row) {
    const QListWidgetItem* item = dialog->ListView1->item(row);
    EXPECT_EQ(item->text().toStdString(), names[row]);
    EXPECT_EQ(item->data(Qt::UserRole).toInt(), row) << "the bank's index in the list";
    EXPECT_EQ(item->icon().cacheKey(), TreeImage(images[row]).cacheKey());
    EXPECT_FALSE(item->isSelected());
  }

  // Nothing selected: a notice and no file dialog.
  platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
  dialog->Button2->click();
  ASSERT_EQ(platform.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(platform.Dialogs.Messages[0].Text, "No banks selected");
  EXPECT_EQ(platform.Dialogs.Messages[0].Caption, "Information");
  EXPECT_TRUE(platform.Dialogs.FileDialogs.empty());

  dialog->Button1->click();
  EXPECT_EQ(platform.Help.Shown, std::vector<int>{HelpContextExport});
  dialog->Button4->click();
  EXPECT_EQ(dialog->ListView1->selectedItems().size(), 2);
}

// From the menu, the bank the user is on starts chosen: Export at once exports it.
TEST_F(ArchiveCommandsTest, ExportFromTheMenuStartsWithTheSelectedBankChosen) {
  StartWithBanks();
  platform.Dialogs.Strict = true;
  TreeView1(*form)->setCurrentItem(BanksRootNode(*form)->child(1));
  ASSERT_EQ(form->SelectedBank()->FileName(), "Shared");
  platform.Dialogs.FileAnswers = {Out() + "banks"};
  std::vector<std::string> chosen;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TForm7*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    for (const QListWidgetItem* item : dialog->ListView1->selectedItems())
      chosen.push_back(item->text().toStdString());
    dialog->Button2->click();
  });
  TriggerAction(*form, "Exportbanks1");
  EXPECT_EQ(chosen, std::vector<std::string>{"Shared"});
  EXPECT_EQ(ArchiveBanks(Out() + "banks.ckb"), std::vector<std::string>{"Shared:1"});
}

// F1 opens the help of the window that has the focus: the manager's topic in the main window,
// the export topic in the export dialog.
TEST_F(ArchiveCommandsTest, F1OpensTheHelpOfTheFocusedWindow) {
  StartWithBanks();
  platform.Dialogs.Strict = true;
  const std::vector<QWidget*> controls = {TreeView1(*form), ClipGrid(*form)};
  for (QWidget* control : controls) {
    control->setFocus();
    QTest::keyClick(control, Qt::Key_F1);
  }
  EXPECT_EQ(platform.Help.Shown, (std::vector<int>{HelpContextManager, HelpContextManager}));
  platform.Help.Shown.clear();
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TForm7*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QApplication::setActiveWindow(dialog);  // as the window manager makes a new dialog active
    QTest::keyClick(dialog->ListView1, Qt::Key_F1);
    dialog->reject();
  });
  TriggerAction(*form, "Exportbanks1");
  EXPECT_EQ(platform.Help.Shown, std::vector<int>{HelpContextExport});
}

TEST_F(ArchiveCommandsTest, ExportWritesTheSelectedBanksAndClosesBothDialogs) {
  StartWithBanks();
  auto dialog = ExportDialog();
  dialog->Button4->click();
  // A bank whose file went away since the list was made is left out and not counted.
  fs::remove(home / "shared/Shared.clb");
  platform.Dialogs.FileAnswers = {Out() + "banks"};
  dialog->Button2->click();
  EXPECT_EQ(
      platform.Dialogs.FileDialogs,
      std::vector<std::string>{"save|Compressed Kestrix Banks (*.ckb)|*.ckb|All files (*.*)|*.*|"});
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(ProgressDialog(), nullptr);
  EXPECT_EQ(Listing(Out()), std::vector<std::string>{"banks.ckb"});
  EXPECT_EQ(ArchiveBanks(Out() + "banks.ckb"), std::vector<std::string>{"Work:2"});
  EXPECT_TRUE(Listing(home / "tmp").empty());

  // An existing file: Cancel to the question leaves it as it was and the dialog open.
  auto again = ExportDialog();
  again->ListView1->item(0)->setSelected(true);
  const auto before = ReadBytes(Out() + "banks.ckb");
  platform.Dialogs.FileAnswers = {Out() + "banks"};
  platform.Dialogs.MessageAnswers = {TMsgResult::Cancel};
  again->Button2->click();
  ASSERT_EQ(platform.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(platform.Dialogs.Messages[0].Text,
            "File " + Out() + "banks.ckb already exists. Overwrite?");
  EXPECT_EQ(platform.Dialogs.Messages[0].Caption, "Confirmation");
  EXPECT_EQ(platform.Dialogs.Messages[0].Buttons, TMsgButtons::OkCancel);
  EXPECT_EQ(ReadBytes(Out() + "banks.ckb"), before);
  EXPECT_NE(again->result(), QDialog::Accepted);

  // A bank or clipboard file, by its name or by what it holds, is never replaced by an archive.
  const std::string bankFile = home / "LOCAL/Work.clb";
  const std::string renamedBank = Out() + "bank.old";
  fs::copy_file(bankFile, renamedBank);
  for (const std::string& chosen : {bankFile, home / "LOCAL/Work.003", renamedBank}) {
    const bool existed = FileExists(chosen);
    const auto bytes = existed ? ReadBytes(chosen) : std::vector<std::uint8_t>{};
    platform.Dialogs.Messages.clear();
    platform.Dialogs.FileAnswers = {chosen};
    platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
    again->Button2->click();
    ASSERT_EQ(platform.Dialogs.Messages.size(), 1u) << chosen;
    EXPECT_EQ(platform.Dialogs.Messages[0].Text,
              "An archive cannot take the name of a bank or clipboard file: " + chosen);
    EXPECT_EQ(platform.Dialogs.Messages[0].Caption, "Error");
    EXPECT_EQ(FileExists(chosen), existed) << chosen;
    if (existed) {
      EXPECT_EQ(ReadBytes(chosen), bytes) << chosen;
    }
    EXPECT_NE(again->result(), QDialog::Accepted);
  }

  // Another extension is kept as it is.
  platform.Dialogs.FileAnswers = {Out() + "banks.bak"};
  again->Button2->click();
  EXPECT_EQ(again->result(), QDialog::Accepted);
  EXPECT_EQ(ArchiveBanks(Out() + "banks.bak"), std::vector<std::string>{"Work:2"});
}

TEST_F(ArchiveCommandsTest, CancelledOrFailedExportLeavesNothingAndTheDialogOpen) {
  StartWithBanks();
  auto dialog = ExportDialog();
  dialog->Button4->click();
  // The worker waits until the user has pressed Cancel in the progress dialog.
  dialog->WorkerStarted = [&] {
    for (int i = 0; i < 500 && dialog->StopFlag == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  bool clicked = false;
  QTimer::singleShot(50, [&] {
    if (TForm8* progress = ProgressDialog()) {
      EXPECT_EQ(progress->windowTitle(), "Exporting banks");
      progress->Button1->click();
      clicked = true;
    }
  });
  platform.Dialogs.FileAnswers = {Out() + "cancelled.ckb"};
  dialog->Button2->click();
  EXPECT_TRUE(clicked);
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(Listing(Out()).empty());
  EXPECT_TRUE(Listing(home / "tmp").empty());
  EXPECT_TRUE(platform.Dialogs.Messages.empty()) << "a cancel says nothing";

  // A target that cannot be written: the reason, and the dialog stays open for another try.
  dialog->WorkerStarted = nullptr;
  platform.Dialogs.FileAnswers = {Out() + "missing/a.ckb"};
  platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
  dialog->Button2->click();
  ASSERT_EQ(platform.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(platform.Dialogs.Messages[0].Text,
            "Cannot write the archive " + Out() + "missing/a.ckb");
  EXPECT_EQ(platform.Dialogs.Messages[0].Caption, "Error");
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(Listing(home / "tmp").empty());
}

// The progress dialog on its own, driven tick by tick, with a worker that runs until it is
// asked to end.
TEST(ProgressDialog, FollowsTheCodecAndTheBankAndCancelsTheWorker) {
  TStopFlag stopFlag{0};
  TArchiveProgress progress;
  TQtTaskRunner runner;
  auto worker = std::make_shared<TTaskHandle>();
  TForm8 dialog(
      stopFlag, [worker] { (*worker)->Cancel(); }, &progress);
  *worker = runner.Run<bool>(
      [](TTaskControl& control) {
        while (!control.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
      },
      [&dialog](TTaskOutcome<bool>) { dialog.WorkEnded(); });
  EXPECT_EQ(dialog.windowTitle(), "Exporting banks");
  EXPECT_EQ(dialog.Label1->text(),
            "Orvendel Kestrix is now exporting the banks you have selected. The banks and banks "
            "clipboards will be compressed. This may take some time.");
  EXPECT_EQ(dialog.Button1->text(), "Cancel");
  EXPECT_TRUE(dialog.Button1->isDefault());
  EXPECT_TRUE(dialog.Timer1->isActive());
  EXPECT_EQ(dialog.Timer1->interval(), 100);
  dialog.Timer1->stop();  // from here on the test ticks
  // Ten frames of 32 x 32, each a step of its own.
  for (std::size_t f = 0; f < dialog.ImageList1.size(); ++f) {
    EXPECT_EQ(dialog.ImageList1[f].size(), QSize(32, 32)) << f;
    EXPECT_NE(dialog.ImageList1[f].toImage(), dialog.ImageList1[(f + 1) % 10].toImage()) << f;
  }

  // While the package is written its size is not known: a busy bar and the bank being packed.
  progress.SetBank("Work");
  dialog.Timer1Timer();
  EXPECT_EQ(dialog.ProgressBar1->maximum(), 0);
  EXPECT_EQ(dialog.Label2->text(), "Work");
  EXPECT_EQ(dialog.Frame, 1);

  // While it is compressed: the share of its bytes through the encoder, and the bank those
  // bytes belong to.
  progress.Total = 4000;
  progress.SetBankMarks({{0, "First"}, {1500, "Second"}, {3000, "Third"}});
  const struct {
    std::uint64_t Done;
    int Bar;
    const char* Bank;
  } steps[] = {{0, 0, "First"},       {1000, 250, "First"}, {1500, 375, "Second"},
               {2999, 749, "Second"}, {3000, 750, "Third"}, {4000, 1000, "Third"},
               {4100, 1000, "Third"}};
  for (const auto& step : steps) {
    progress.Done = step.Done;
    dialog.Timer1Timer();
    EXPECT_EQ(dialog.ProgressBar1->maximum(), 1000) << step.Done;
    EXPECT_EQ(dialog.ProgressBar1->value(), step.Bar) << step.Done;
    EXPECT_EQ(dialog.Label2->text().toStdString(), step.Bank) << step.Done;
  }
  EXPECT_EQ(dialog.Frame, 8);
  dialog.Timer1Timer();
  dialog.Timer1Timer();
  EXPECT_EQ(dialog.Frame, 0) << "the animation goes round";

  // Once writing has begun, neither Cancel nor Escape stops the work.
  dialog.SetCancelAllowed(false);
  dialog.Button1->click();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(stopFlag.load(), 0);
  EXPECT_FALSE(dialog.Cancelled);
  EXPECT_FALSE((*worker)->WaitFor(std::chrono::milliseconds(50)));

  // Before it, Escape is Cancel: the worker is asked to end, and the dialog closes once the
  // worker's end has arrived through the event loop.
  dialog.SetCancelAllowed(true);
  dialog.open();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog.Cancelled);
  EXPECT_EQ(stopFlag.load(), 1);
  EXPECT_TRUE((*worker)->WaitFor(std::chrono::milliseconds(5000))) << "the worker was asked to end";
  EXPECT_TRUE(dialog.isVisible()) << "it closes at the worker's end, not at the key";
  dialog.Timer1Timer();
  EXPECT_TRUE(dialog.isVisible()) << "nor at the timer";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// An archive made by hand: the banks' names, and per bank its clipboard files.
std::vector<std::uint8_t> MakeArchive(
    const std::vector<std::pair<std::string, std::vector<std::vector<std::uint8_t>>>>& banks) {
  std::vector<std::uint8_t> package;
  auto putInt = [&](std::size_t v) {
    for (int i = 0; i < 4; ++i) package.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto putFile = [&](const std::vector<std::uint8_t>& file) {
    putInt(file.size());
    package.insert(package.end(), file.begin(), file.end());
  };
  putInt(banks.size());
  for (const auto& [name, clips] : banks) {
    TBankHeader header = MakeHeader(name);
    std::vector<std::uint8_t> bankFile(BankFileSize);
    std::memcpy(bankFile.data(), BankSignature, BankSignatureSize);
    std::memcpy(bankFile.data() + BankSignatureSize, &header, sizeof header);
    putFile(bankFile);
    putInt(clips.size());
    for (const auto& clip : clips) putFile(clip);
  }
  std::vector<std::uint8_t> archive(ArchiveSignature, ArchiveSignature + ArchiveSignatureSize);
  const auto packed = CompressBuffer(package);
  archive.insert(archive.end(), packed.begin(), packed.end());
  return archive;
}

std::vector<std::uint8_t> TextClip(const std::string& text) {
  return MakeClipFile(ctText, text,
                      {{CF_TEXT, "", std::vector<std::uint8_t>(text.begin(), text.end() + 1)}});
}

TEST_F(ArchiveCommandsTest, ImportAddsTheBanksUnderFreeSafeNamesAndNamesWhatItLeftOut) {
  StartWithBanks();
  auto damaged = TextClip("spoiled");
  damaged[3] = '?';
  WriteBytes(Out() + "in.ckb",
             MakeArchive({{"work", {TextClip("one"), TextClip("two")}},
                          {"two\nlines", {}},
                          {"Notes", {TextClip("kept"), damaged, TextClip("also kept")}}}));
  const int before = form->Banks().BankCount();
  platform.Dialogs.FileAnswers = {Out() + "in.ckb"};
  platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
  TriggerAction(*form, "Importbanks1");
  EXPECT_EQ(
      platform.Dialogs.FileDialogs,
      std::vector<std::string>{"open|Compressed Kestrix Banks (*.ckb)|*.ckb|All files (*.*)|*.*|"});
  ASSERT_EQ(platform.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(platform.Dialogs.Messages[0].Caption, "Information");
  EXPECT_EQ(
      platform.Dialogs.Messages[0].Text,
      "Banks imported: \nwork (2)\nImported bank\nNotes\n\n"
      "Damaged clipboard files were left out:\nNotes: clipboard file 2 of the bank in the archive");

  ASSERT_EQ(form->Banks().BankCount(), before + 3);
  const char* names[] = {"work (2)", "Imported bank", "Notes"};
  for (int i = 0; i < 3; ++i) {
    QTreeWidgetItem* node = BanksRootNode(*form)->child(before + i);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0).toStdString(), names[i]);
    EXPECT_EQ(node->data(0, Qt::UserRole).toInt(), tiLocal);
    EXPECT_EQ(form->Banks().BankAt(before + i)->Name(), names[i]);
  }
  EXPECT_EQ(form->SelectedBank(), form->Banks().BankAt(before))
      << "the first imported bank is selected";
  EXPECT_EQ(form->SelectedBank()->Slots[1].Size, static_cast<std::int32_t>(TextClip("two").size()));
  const TBankItem* notes = form->Banks().BankAt(before + 2);
  EXPECT_GT(notes->Slots[0].Size, 0);
  EXPECT_GT(notes->Slots[1].Size, 0);
  EXPECT_EQ(notes->Slots[2].Size, 0);
  EXPECT_EQ(ReadBytes(Local() + "Notes.001"), TextClip("also kept"));
}

TEST_F(ArchiveCommandsTest, ForeignOrDamagedFileIsRefusedAndWritesNothing) {
  StartWithBanks();
  const auto good = MakeArchive({{"New", {TextClip("one")}}});
  auto cut = good;
  cut.resize(good.size() - 6);
  WriteBytes(Out() + "photo.ckb", Bytes("\x89PNG not an archive at all"));
  WriteBytes(Out() + "cut.ckb", cut);
  const auto local = Listing(Local());
  const int before = form->Banks().BankCount();
  for (const char* file : {"photo.ckb", "cut.ckb"}) {
    platform.Dialogs.Messages.clear();
    platform.Dialogs.FileAnswers = {Out() + file};
    platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
    TriggerAction(*form, "Importbanks1");
    ASSERT_EQ(platform.Dialogs.Messages.size(), 1u) << file;
    EXPECT_EQ(platform.Dialogs.Messages[0].Text, "This file is not a bank archive or it is damaged")
        << file;
    EXPECT_EQ(platform.Dialogs.Messages[0].Caption, "Error");
    EXPECT_EQ(Listing(Local()), local) << file;
    EXPECT_EQ(form->Banks().BankCount(), before);
  }
  // Cancel in the file dialog: nothing at all.
  platform.Dialogs.Messages.clear();
  platform.Dialogs.FileAnswers = {std::nullopt};
  TriggerAction(*form, "Importbanks1");
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
}

}  // namespace
}  // namespace kestrix::test
