#pragma once
// Rearranging the clipboards of the selected bank by size, date or data type.
#include "commands/CommandContext.h"

namespace kestrix {

class TRearrangeCommands {
 public:
  explicit TRearrangeCommands(TCommandContext& context) : context_(context) {}

  void Bysize1Click();
  void Bydate1Click();
  void Bydatatype1Click();

 private:
  // Reorders the clipboards of the selected bank by a key of each slot.
  void RearrangeClips(int (*key)(const TClipSlot&), bool descending);

  TCommandContext& context_;
};

}  // namespace kestrix
