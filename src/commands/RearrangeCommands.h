#pragma once
// Rearranging the clipboards of the selected bank by size, date or data type.
#include "options/ManagerStore.h"
#include "platform/Dialogs.h"
#include "window/CommandViews.h"

namespace kestrix {

class TRearrangeCommands {
 public:
  struct TContext {
    TManagerStore& Store;
    IDialogs& Dialogs;
    const ISelection& Selection;
    IClipView& Clips;
    IStatusLine& Status;
  };
  explicit TRearrangeCommands(const TContext& context) : context_(context) {}

  void Bysize1Click();
  void Bydate1Click();
  void Bydatatype1Click();

 private:
  // Reorders the clipboards of the selected bank by a key of each slot.
  void RearrangeClips(int (*key)(const TClipSlot&), bool descending);

  TContext context_;
};

}  // namespace kestrix
