#pragma once
// The toolkit's own clipboard: where the desktop lets us reach no other (a Wayland session then
// serves it to a focused window only), and on platforms without a desktop, in the tests.
#include "platform/linux/FormatListClipboard.h"

namespace kestrix {

class TToolkitClipboard : public TFormatListClipboard {
 protected:
  bool CanOpen() const override;
  TReading Read() override;
  void Publish(std::vector<TFormatData> formats, std::vector<TFormatInFile> inFile) override;
  // It takes whole blocks only.
  bool ServesFromFiles() const override { return false; }
};

}  // namespace kestrix
