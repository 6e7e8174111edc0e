#include "commands/Outcome.h"

namespace kestrix {

void ShowOutcome(IDialogs& dialogs, const TOutcome& outcome) {
  if (outcome.Kind == TOutcome::Error)
    ShowError(dialogs, outcome.Text);
  else if (outcome.Kind == TOutcome::Notice)
    ShowInformation(dialogs, outcome.Text);
}

}  // namespace kestrix
