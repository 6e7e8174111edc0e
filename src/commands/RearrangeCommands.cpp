// Rearranging the clipboards of the selected bank by size, date or data type.
#include "platform/Dialogs.h"
#include "store/CommandRules.h"
#include "store/Rearrange.h"
#include "commands/RearrangeCommands.h"

namespace kestrix {

void TRearrangeCommands::RearrangeClips(int (*key)(const TClipSlot&), bool descending) {
  TBankItem* bank = context_.Selection.SelectedBank();
  if (!MayRearrange(bank, context_.Selection.CaptureState())) return;
  context_.Status.SetStatus("Sorting clipboards");
  const std::vector<std::string> kept =
      kestrix::RearrangeClips(context_.Store.Banks(), *bank, key, descending);
  context_.Clips.FillGrid();
  context_.Clips.UpdateLockColumn();  // the marks move with the locked clipboards
  for (const auto& path : kept) {
    ShowInformation(context_.Dialogs,
                    "A clipboard file left over from an interrupted rearrangement found no empty "
                    "clipboard and is kept as " +
                        path);
  }
  context_.Status.SetStatus("Ready");
}

void TRearrangeCommands::Bysize1Click() { RearrangeClips(SizeKey, false); }
void TRearrangeCommands::Bydate1Click() { RearrangeClips(DateKey, true); }
void TRearrangeCommands::Bydatatype1Click() { RearrangeClips(TypeKey, true); }

}  // namespace kestrix
