// Creating a local bank, renaming, deleting, clearing and locking banks, and showing a bank's
// information.
#include <QApplication>

#include "commands/BankInfoForm.h"
#include "base/FieldText.h"
#include "base/FileIo.h"
#include "commands/BankCommands.h"
#include "commands/Outcome.h"
#include "store/Intent.h"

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

void TBankCommands::TBNewLocalClick() {
  if (!context_.AllowedBankCommands().Create) return;
  const std::string directory = context_.Banks().LocalBankDir();
  std::string name = ProposeBankName(directory);
  TIntentRecord record(context_.Banks().AppDir());
  TBankListEntry entry{};
  for (;;) {
    if (!context_.Platform().Dialogs.InputQuery("Creating bank", "Enter the bank name:", name))
      return;
    entry = TBankListEntry{};
    SetFieldText(entry.FileName, name);
    entry.Kind = bkLocal;
    const TOutcome outcome = CreateListedBankFile(directory, name, {}, true, entry, record);
    if (outcome.Ok()) break;
    ShowOutcome(context_.Platform().Dialogs, outcome);
    // A name can be typed again; a folder that cannot be written stays so.
    if (outcome.Text != InvalidBankNameText && outcome.Text != BankExistsText) return;
  }
  const std::string path = directory + name + ".clb";
  if (!context_.ListNewBank(entry, path)) {
    RemoveFile(path);  // never a bank file on disk that the list does not show
    record.Remove();
    ShowError(context_.Platform().Dialogs, CannotWriteFolderText(directory));
  }
}

void TBankCommands::RenameBank1Click() {
  if (!context_.AllowedBankCommands().Rename) return;
  TBankItem* bank = context_.SelectedBank();
  // As the tree shows it: a name stored in Windows-1252 would otherwise reach the box as
  // invalid text, and Ok on it would rename the bank to something else.
  const std::string old = DecodeStoredText(bank->Name());
  std::string text = old;
  for (;;) {
    if (!context_.Platform().Dialogs.InputQuery("Renaming bank", "Enter the new bank name:", text))
      return;
    if (SameTextIgnoringAsciiCase(text, old)) return;
    if (!BankNameTaken(context_.Banks().LocalBankDir(), text)) break;
    ShowError(context_.Platform().Dialogs, BankExistsText);
  }
  const TBanks::TRenameResult result = context_.Banks().RenameBank(bank, text);
  if (!result.Renamed) {
    if (!result.Error.empty()) ShowError(context_.Platform().Dialogs, result.Error);
    return;
  }
  context_.SetSelectedBankCaption(DecodeStoredText(bank->FileName()));
}

void TBankCommands::TBDeleteBankClick() {
  if (!context_.AllowedBankCommands().Delete) return;
  TBankItem* bank = context_.SelectedBank();
  const std::string name = DecodeStoredText(bank->Name());
  if (!AskConfirmation(context_.Platform().Dialogs,
                       "Are you sure to delete the bank " + name + "?"))
    return;
  // A linked bank only leaves the list: its files belong to the shared bank's owner.
  if (bank->Kind() != bkLinked) {
    std::vector<std::string> clips;
    for (int i = 0; i < MaxClips; ++i) {
      clips.push_back(context_.Banks().ClipFilePath(*bank, i));
      clips.push_back(context_.Banks().ClipFilePathByFileName(*bank, i));
    }
    const std::string bankFile = context_.Banks().BankFilePath(bank->Entry);
    auto trash = [this](const std::string& path, std::string& trashedAs) {
      return context_.Platform().Shell.MoveToTrash(path, trashedAs);
    };
    TIntentRecord record(context_.Banks().AppDir());
    TDeleteResult result = DeleteBankFiles(bankFile, clips, trash, &record);
    if (result == TDeleteResult::TrashUnavailable) {
      if (!AskConfirmation(context_.Platform().Dialogs,
                           "The files of the bank " + name +
                               " cannot be moved to the trash. Delete them for good?")) {
        return;
      }
      result = DeleteBankFiles(bankFile, clips, nullptr, &record);
    }
    if (result == TDeleteResult::Failed) {
      ShowError(context_.Platform().Dialogs, CannotDeleteBankText);
      return;
    }
  }
  context_.RemoveSelectedBank();
}

void TBankCommands::TBClearBankClick() {
  if (!context_.AllowedBankCommands().Clear) return;
  TBankItem* bank = context_.SelectedBank();
  if (!AskConfirmation(context_.Platform().Dialogs,
                       "Are you sure to clear all clipboards of this bank?"))
    return;
  context_.Banks().ClearBank(bank);
  context_.FillGrid();
}

void TBankCommands::Lockbank1Click() {
  if (!context_.AllowedBankCommands().Lock) return;
  TBankItem* bank = context_.SelectedBank();
  context_.Banks().LockAll(bank, !TBanks::AllLocked(*bank));
  context_.UpdateLockColumn();
}

void TBankCommands::Bankinformation1Click() {
  if (!context_.AllowedBankCommands().Information) return;
  const TBankItem* bank = context_.SelectedBank();
  TBankInfoForm form(context_.Platform().Help, context_.DialogParent());
  form.ShowBankInfo(*bank);
}

}  // namespace kestrix
