#include "commands/BankListing.h"

#include <QTreeWidget>

#include "platform/Dialogs.h"
#include "base/FieldText.h"
#include "window/BankTreeWidget.h"
#include "window/Form1.h"

namespace kestrix {

void ShowOutcome(IDialogs& dialogs, const TOutcome& outcome) {
  if (outcome.Kind == TOutcome::Error) ShowError(dialogs, outcome.Text);
  else if (outcome.Kind == TOutcome::Notice) ShowInformation(dialogs, outcome.Text);
}

TBankItem* ListNewBank(TForm1& form, const TBankListEntry& entry, const std::string& path) {
  TBankItem* bank = form.Banks->LoadBank(entry, path);
  if (!bank) return nullptr;
  const int index = form.Banks->IndexOf(bank);
  // Only this program makes new entries: the kind is one of the three.
  form.AddBankNode(index, DecodeStoredText(bank->FileName()), tiLocal + entry.Kind);
  form.BanksRootNode->setExpanded(true);
  form.TreeView1->setCurrentItem(form.BanksRootNode->child(index));
  return bank;
}

}  // namespace kestrix
