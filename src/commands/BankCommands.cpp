// Creating a local bank, renaming, deleting, clearing and locking banks, and showing a bank's
// information.
#include <QApplication>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "commands/BankInfoForm.h"
#include "commands/BankListing.h"
#include "base/FieldText.h"
#include "base/FileIo.h"
#include "window/BankTreeWidget.h"
#include "window/Form1.h"

namespace kestrix {

namespace {

bool SameTextIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

void TForm1::TBNewLocalClick() {
  if (!AllowedBankCommands().Create) return;
  const std::string directory = Banks->LocalBankDir();
  std::string name = ProposeBankName(directory);
  for (;;) {
    if (!Platform.Dialogs.InputQuery("Creating bank", "Enter the bank name:", name)) return;
    const TOutcome outcome = CreateBankFile(directory, name, {}, true);
    if (outcome.Ok()) break;
    ShowOutcome(Platform.Dialogs, outcome);
    // A name can be typed again; a folder that cannot be written stays so.
    if (outcome.Text != InvalidBankNameText && outcome.Text != BankExistsText) return;
  }
  TBankListEntry entry{};
  SetFieldText(entry.FileName, name);
  entry.Kind = bkLocal;
  const std::string path = directory + name + ".clb";
  if (!ListNewBank(*this, entry, path)) {
    RemoveFile(path);  // never a bank file on disk that the list does not show
    ShowError(Platform.Dialogs, CannotWriteFolderText(directory));
  }
}

void TForm1::RenameBank1Click() {
  if (!AllowedBankCommands().Rename) return;
  TBankItem* bank = SelectedBank();
  // As the tree shows it: a name stored in Windows-1252 would otherwise reach the box as
  // invalid text, and Ok on it would rename the bank to something else.
  const std::string old = DecodeStoredText(bank->Name());
  std::string text = old;
  for (;;) {
    if (!Platform.Dialogs.InputQuery("Renaming bank", "Enter the new bank name:", text)) return;
    if (SameTextIgnoringAsciiCase(text, old)) return;
    if (!BankNameTaken(Banks->LocalBankDir(), text)) break;
    ShowError(Platform.Dialogs, BankExistsText);
  }
  const TBanks::TRenameResult result = Banks->RenameBank(bank, text);
  if (!result.Renamed) {
    if (!result.Error.empty()) ShowError(Platform.Dialogs, result.Error);
    return;
  }
  TreeView1->currentItem()->setText(0, QString::fromStdString(DecodeStoredText(bank->FileName())));
}

void TForm1::TBDeleteBankClick() {
  if (!AllowedBankCommands().Delete) return;
  TBankItem* bank = SelectedBank();
  const std::string name = DecodeStoredText(bank->Name());
  if (!AskConfirmation(Platform.Dialogs, "Are you sure to delete the bank " + name + "?")) return;
  // A linked bank only leaves the list: its files belong to the shared bank's owner.
  if (bank->Kind() != bkLinked) {
    std::vector<std::string> clips;
    for (int i = 0; i < MaxClips; ++i) {
      clips.push_back(Banks->ClipFilePath(*bank, i));
      clips.push_back(Banks->ClipFilePathByFileName(*bank, i));
    }
    const std::string bankFile = Banks->BankFilePath(bank->Entry);
    auto trash = [this](const std::string& path, std::string& trashedAs) {
      return Platform.Shell.MoveToTrash(path, trashedAs);
    };
    TDeleteResult result = DeleteBankFiles(bankFile, clips, trash);
    if (result == TDeleteResult::TrashUnavailable) {
      if (!AskConfirmation(Platform.Dialogs, "The files of the bank " + name +
                                                 " cannot be moved to the trash. Delete them for good?")) {
        return;
      }
      result = DeleteBankFiles(bankFile, clips, nullptr);
    }
    if (result == TDeleteResult::Failed) {
      ShowError(Platform.Dialogs, CannotDeleteBankText);
      return;
    }
  }
  QTreeWidgetItem* node = TreeView1->currentItem();
  const int index = BanksRootNode->indexOfChild(node);
  QTreeWidgetItem* next = BanksRootNode->child(index + 1);
  if (!next) next = index > 0 ? BanksRootNode->child(index - 1) : BanksRootNode;
  // The next node is selected while the list still matches the tree; then both lose the bank.
  TreeView1->setCurrentItem(next);
  Banks->RemoveBank(index);
  {
    const QSignalBlocker quiet(TreeView1);
    delete node;
  }
}

void TForm1::TBClearBankClick() {
  QApplication::processEvents();
  if (!AllowedBankCommands().Clear) return;
  TBankItem* bank = SelectedBank();
  if (!AskConfirmation(Platform.Dialogs, "Are you sure to clear all clipboards of this bank?")) return;
  Banks->ClearBank(bank);
  FillGrid();
}

void TForm1::Lockbank1Click() {
  QApplication::processEvents();
  if (!AllowedBankCommands().Lock) return;
  TBankItem* bank = SelectedBank();
  Banks->LockAll(bank, !TBanks::AllLocked(*bank));
  UpdateLockColumn();
}

void TForm1::Bankinformation1Click() {
  if (!AllowedBankCommands().Information) return;
  const TBankItem* bank = SelectedBank();
  TBankInfoForm form(Platform.Help, this);
  form.ShowBankInfo(*bank);
}

}  // namespace kestrix
