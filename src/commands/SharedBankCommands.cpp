// Creating a shared bank and linking to one.
#include <QLineEdit>
#include <filesystem>

#include "commands/LoginForm.h"
#include "commands/SharedBankForm.h"
#include "base/FieldText.h"
#include "base/FileIo.h"
#include "commands/BankCommands.h"
#include "commands/Outcome.h"
#include "store/Intent.h"

namespace kestrix {

void TBankCommands::TBNewSharedClick() {
  if (!context_.Selection.AllowedBankCommands().Create) return;
  TSharedBankForm dialog(context_.Dialogs, context_.Help, context_.DialogParent);
  TIntentRecord record(context_.Store.Banks().AppDir());
  dialog.Record = &record;
  if (dialog.exec() != QDialog::Accepted) return;
  if (!ListNewBank(dialog.Entry, dialog.BankFile)) {
    RemoveFile(dialog.BankFile);  // never a bank file made that the list does not show
    record.Remove();
    ShowError(context_.Dialogs, CannotWriteFolderText(FieldText(dialog.Entry.Directory)));
  }
}

void TBankCommands::TBNewLinkedClick() {
  if (!context_.Selection.AllowedBankCommands().Create) return;
  std::string path;
  if (!context_.Dialogs.OpenFileDialog(TFileKind::Bank, "Kestrix banks (*.clb)|*.clb", path))
    return;
  // The entry keeps the folder whole, never relative to where the program was started.
  path = std::filesystem::absolute(path).lexically_normal().string();
  TBankHeader header;
  if (TOutcome read = ReadBankHeader(path, header); !read.Ok()) {
    ShowOutcome(context_.Dialogs, read);
    return;
  }
  if (IsBankListed(context_.Store.Banks(), path)) {
    ShowInformation(context_.Dialogs, AlreadyListedText);
    return;
  }
  while (header.Protected) {
    TLoginForm login(context_.DialogParent);
    if (login.exec() != QDialog::Accepted) return;
    if (LoginMatches(header, login.Edit1->text().toStdString(), login.Edit2->text().toStdString()))
      break;
    ShowError(context_.Dialogs, WrongLoginText);
  }
  const std::size_t slash = path.rfind('/');
  const std::string directory = path.substr(0, slash + 1);
  const std::string base = path.substr(slash + 1);
  TBankListEntry entry;
  if (TOutcome fits = MakeBankEntry(directory, base.substr(0, base.size() - 4), bkLinked, entry);
      !fits.Ok()) {
    ShowOutcome(context_.Dialogs, fits);
    return;
  }
  if (!ListNewBank(entry, path)) ShowError(context_.Dialogs, NotABankFileText);
}

}  // namespace kestrix
