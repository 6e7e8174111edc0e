// File menu: exporting banks into an archive, and importing the banks of an archive.
#include <QPointer>
#include <QTimer>

#include "archive/dialog/ExportForm.h"
#include "archive/dialog/ProgressForm.h"
#include "base/FieldText.h"
#include "commands/ArchiveCommands.h"
#include "platform/linux/QtTaskRunner.h"
#include "store/Intent.h"
#include "window/Form1.h"

namespace kestrix {

void TArchiveCommands::Exportbanks1Click() {
  // The bank the user is on is what they most likely mean to export.
  const TBankItem* selected = context_.Selection.SelectedBank();
  TForm7 form(
      context_.Platform, context_.Store.Banks(), [](int index) { return TreeImage(index); },
      selected ? context_.Store.Banks().IndexOf(selected) : -1);
  form.exec();
}

void TArchiveCommands::Importbanks1Click() {
  std::string path;
  if (!context_.Dialogs.OpenFileDialog(TFileKind::Archive, TForm7::SaveDialog1Filter, path)) return;

  // The archive is read, checked and written on a worker; the window keeps painting, and
  // Cancel works until writing begins.
  const std::string directory = context_.Store.Banks().LocalBankDir();
  const std::vector<std::string> taken = TakenBankNames(context_.Store.Banks());
  TStopFlag stopFlag{0};
  TArchiveProgress progress;
  TArchiveImport result;
  std::string error;
  bool imported = false;
  TIntentRecord record(context_.Store.Banks().AppDir());
  TQtTaskRunner runner;
  {
    auto task = std::make_shared<TTaskHandle>();
    TForm8 dialog(
        stopFlag, [task] { (*task)->Cancel(); }, &progress);
    dialog.SetTexts("Importing banks",
                    "Orvendel Kestrix is now reading the archive and checking every bank in it "
                    "before it adds them to your local banks. This may take some time.");
    QObject::connect(dialog.Timer1, &QTimer::timeout, &dialog,
                     [&] { dialog.SetCancelAllowed(!progress.Writing); });
    *task = runner.Run<bool>(
        [&](TTaskControl&) {
          imported =
              ImportArchive(path, directory, taken, result, error, &stopFlag, &progress, &record);
          return imported;
        },
        [&error, shown = QPointer<TForm8>(&dialog)](TTaskOutcome<bool> done) {
          if (!done.Result) error = "Cannot import the archive: " + done.Failure;
          if (shown) shown->WorkEnded();
        });
    // The dialog closes once the worker's end has arrived; it keeps the window painting meanwhile.
    dialog.exec();
  }
  // Should the dialog have ended before the worker, its end is waited for as it comes.
  runner.Join();
  if (!imported) {
    if (result.Read == TReadResult::Stopped) return;
    const bool refused =
        result.Read == TReadResult::Refused || result.Read == TReadResult::TooLarge;
    ShowError(context_.Dialogs,
              refused ? "This file is not a bank archive or it is damaged" : error);
    return;
  }
  int first = -1;
  std::string names;
  for (std::size_t i = 0; i < result.Entries.size(); ++i) {
    TBankItem* bank =
        context_.Store.Banks().LoadBank(result.Entries[i], directory + result.Names[i] + ".clb");
    if (!bank) continue;
    const int index = context_.Store.Banks().IndexOf(bank);
    context_.Tree.AddBankNode(result.Names[i], tiLocal);
    if (first < 0) first = index;
    names += "\n" + result.Names[i];
  }
  if (first >= 0) context_.Tree.SelectBankNode(first);
  std::string text = "Banks imported: " + names;
  if (!result.Skipped.empty()) {
    text += "\n\nDamaged clipboard files were left out:";
    for (const auto& [bank, file] : result.Skipped) {
      text +=
          "\n" + bank + ": clipboard file " + std::to_string(file) + " of the bank in the archive";
    }
  }
  ShowInformation(context_.Dialogs, text);
}

}  // namespace kestrix
