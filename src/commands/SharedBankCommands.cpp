// Creating a shared bank and linking to one.
#include <QLineEdit>
#include <QTreeWidget>
#include <filesystem>

#include "commands/BankListing.h"
#include "commands/LoginForm.h"
#include "commands/SharedBankForm.h"
#include "base/FieldText.h"
#include "base/FileIo.h"
#include "window/BankTreeWidget.h"
#include "window/Form1.h"

namespace kestrix {

void TForm1::TBNewSharedClick() {
  if (!AllowedBankCommands().Create) return;
  TSharedBankForm dialog(Platform.Dialogs, Platform.Help, this);
  if (dialog.exec() != QDialog::Accepted) return;
  if (!ListNewBank(*this, dialog.Entry, dialog.BankFile)) {
    RemoveFile(dialog.BankFile);  // never a bank file made that the list does not show
    ShowError(Platform.Dialogs, CannotWriteFolderText(FieldText(dialog.Entry.Directory)));
  }
}

void TForm1::TBNewLinkedClick() {
  if (!AllowedBankCommands().Create) return;
  std::string path;
  if (!Platform.Dialogs.OpenFileDialog("Kestrix banks (*.clb)|*.clb", path)) return;
  // The entry keeps the folder whole, never relative to where the program was started.
  path = std::filesystem::absolute(path).lexically_normal().string();
  TBankHeader header;
  if (TOutcome read = ReadBankHeader(path, header); !read.Ok()) {
    ShowOutcome(Platform.Dialogs, read);
    return;
  }
  if (IsBankListed(*Banks, path)) {
    ShowInformation(Platform.Dialogs, AlreadyListedText);
    return;
  }
  while (header.Protected) {
    TLoginForm login(this);
    if (login.exec() != QDialog::Accepted) return;
    if (LoginMatches(header, login.Edit1->text().toStdString(), login.Edit2->text().toStdString())) break;
    ShowError(Platform.Dialogs, WrongLoginText);
  }
  const std::size_t slash = path.rfind('/');
  const std::string directory = path.substr(0, slash + 1);
  const std::string base = path.substr(slash + 1);
  TBankListEntry entry;
  if (TOutcome fits = MakeBankEntry(directory, base.substr(0, base.size() - 4), bkLinked, entry); !fits.Ok()) {
    ShowOutcome(Platform.Dialogs, fits);
    return;
  }
  if (!ListNewBank(*this, entry, path)) ShowError(Platform.Dialogs, NotABankFileText);
}

}  // namespace kestrix
