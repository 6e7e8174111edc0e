// Rearranging the clipboards of the selected bank by size, date or data type.
#include "platform/Dialogs.h"
#include "store/CommandRules.h"
#include "store/Rearrange.h"
#include "window/Form1.h"

namespace kestrix {

void TForm1::RearrangeClips(int (*key)(const TClipSlot&), bool descending) {
  TBankItem* bank = SelectedBank();
  if (!MayRearrange(bank, CaptureState())) return;
  SetStatus("Sorting clipboards");
  const std::vector<std::string> kept = kestrix::RearrangeClips(*Banks, *bank, key, descending);
  FillGrid();
  for (const auto& path : kept) {
    ShowInformation(Platform.Dialogs, "A clipboard file left over from an interrupted rearrangement found no empty "
                                      "clipboard and is kept as " + path);
  }
  SetStatus("Ready");
}

void TForm1::Bysize1Click() { RearrangeClips(SizeKey, false); }
void TForm1::Bydate1Click() { RearrangeClips(DateKey, true); }
void TForm1::Bydatatype1Click() { RearrangeClips(TypeKey, true); }

}  // namespace kestrix
