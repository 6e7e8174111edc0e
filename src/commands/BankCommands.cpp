// Creating a local bank, renaming, deleting, clearing and locking banks, and showing a bank's
// information.
#include <QApplication>

#include "commands/BankInfoForm.h"
#include "base/FieldText.h"
#include "base/FileIo.h"
#include "commands/BankCommands.h"
#include "commands/Outcome.h"
#include "options/HistorySettings.h"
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

TBankItem* TBankCommands::ListNewBank(const TBankListEntry& entry, const std::string& path) {
  TBankItem* bank = context_.Store.Banks().LoadBank(entry, path);
  if (!bank) return nullptr;
  // Only this program makes new entries: the kind is one of the three.
  context_.Tree.AddBankNode(DecodeStoredText(bank->FileName()), tiLocal + entry.Kind);
  context_.Tree.SelectBankNode(context_.Store.Banks().IndexOf(bank));
  return bank;
}

void TBankCommands::TBNewLocalClick() {
  if (!context_.Selection.AllowedBankCommands().Create) return;
  const std::string directory = context_.Store.Banks().LocalBankDir();
  std::string name = ProposeBankName(directory);
  TIntentRecord record(context_.Store.Banks().AppDir());
  TBankListEntry entry{};
  for (;;) {
    if (!context_.Dialogs.InputQuery("Creating bank", "Enter the bank name:", name)) return;
    entry = TBankListEntry{};
    SetFieldText(entry.FileName, name);
    entry.Kind = bkLocal;
    const TOutcome outcome = CreateListedBankFile(directory, name, {}, true, entry, record);
    if (outcome.Ok()) break;
    ShowOutcome(context_.Dialogs, outcome);
    // A name can be typed again; a folder that cannot be written stays so.
    if (outcome.Text != InvalidBankNameText && outcome.Text != BankExistsText) return;
  }
  const std::string path = directory + name + ".clb";
  if (!ListNewBank(entry, path)) {
    RemoveFile(path);  // never a bank file on disk that the list does not show
    record.Remove();
    ShowError(context_.Dialogs, CannotWriteFolderText(directory));
  }
}

void TBankCommands::RenameBank1Click() {
  if (!context_.Selection.AllowedBankCommands().Rename) return;
  TBankItem* bank = context_.Selection.SelectedBank();
  // As the tree shows it: a name stored in Windows-1252 would otherwise reach the box as
  // invalid text, and Ok on it would rename the bank to something else.
  const std::string old = DecodeStoredText(bank->Name());
  std::string text = old;
  for (;;) {
    if (!context_.Dialogs.InputQuery("Renaming bank", "Enter the new bank name:", text)) return;
    if (SameTextIgnoringAsciiCase(text, old)) return;
    if (!BankNameTaken(context_.Store.Banks().LocalBankDir(), text)) break;
    ShowError(context_.Dialogs, BankExistsText);
  }
  const std::string appDir = context_.Store.Banks().AppDir();
  THistorySettings history = LoadHistorySettings(appDir);
  const bool wasHistory =
      HistoryBankIndex(context_.Store.Banks(), history) == context_.Store.Banks().IndexOf(bank);
  const TBanks::TRenameResult result = context_.Store.Banks().RenameBank(bank, text);
  if (!result.Renamed) {
    if (!result.Error.empty()) ShowError(context_.Dialogs, result.Error);
    return;
  }
  // The launcher's history stays in the renamed bank rather than making a new one.
  if (wasHistory) {
    history.Bank = bank->FileName();
    if (!SaveHistorySettings(appDir, history))
      ShowError(context_.Dialogs, "Cannot write " + appDir + HistorySettingsFileName);
  }
  context_.Tree.SetSelectedBankCaption(DecodeStoredText(bank->FileName()));
}

void TBankCommands::TBDeleteBankClick() {
  if (!context_.Selection.AllowedBankCommands().Delete) return;
  TBankItem* bank = context_.Selection.SelectedBank();
  const std::string name = DecodeStoredText(bank->Name());
  if (!AskConfirmation(context_.Dialogs, "Are you sure to delete the bank " + name + "?")) return;
  // A linked bank only leaves the list: its files belong to the shared bank's owner.
  if (bank->Kind() != bkLinked) {
    std::vector<std::string> clips;
    for (int i = 0; i < MaxClips; ++i) {
      clips.push_back(context_.Store.Banks().ClipFilePath(*bank, i));
      clips.push_back(context_.Store.Banks().ClipFilePathByFileName(*bank, i));
    }
    const std::string bankFile = context_.Store.Banks().BankFilePath(bank->Entry);
    auto trash = [this](const std::string& path, std::string& trashedAs) {
      return context_.Shell.MoveToTrash(path, trashedAs);
    };
    TIntentRecord record(context_.Store.Banks().AppDir());
    TDeleteResult result = DeleteBankFiles(bankFile, clips, trash, &record);
    if (result == TDeleteResult::TrashUnavailable) {
      if (!AskConfirmation(context_.Dialogs,
                           "The files of the bank " + name +
                               " cannot be moved to the trash. Delete them for good?")) {
        return;
      }
      result = DeleteBankFiles(bankFile, clips, nullptr, &record);
    }
    if (result == TDeleteResult::Failed) {
      ShowError(context_.Dialogs, CannotDeleteBankText);
      return;
    }
  }
  context_.Tree.RemoveSelectedBank();
}

void TBankCommands::TBClearBankClick() {
  if (!context_.Selection.AllowedBankCommands().Clear) return;
  TBankItem* bank = context_.Selection.SelectedBank();
  if (!AskConfirmation(context_.Dialogs, "Are you sure to clear all clipboards of this bank?"))
    return;
  context_.Store.Banks().ClearBank(bank);
  context_.Clips.FillGrid();
}

void TBankCommands::Lockbank1Click() {
  if (!context_.Selection.AllowedBankCommands().Lock) return;
  TBankItem* bank = context_.Selection.SelectedBank();
  context_.Store.Banks().LockAll(bank, !TBanks::AllLocked(*bank));
  context_.Clips.UpdateLockColumn();
}

void TBankCommands::Bankinformation1Click() {
  if (!context_.Selection.AllowedBankCommands().Information) return;
  const TBankItem* bank = context_.Selection.SelectedBank();
  TBankInfoForm form(context_.Help, context_.DialogParent);
  form.ShowBankInfo(*bank);
}

}  // namespace kestrix
