#pragma once
// The clipboard read and offered through the compositor's data-control protocol, whatever
// platform the toolkit runs on.
#include "platform/linux/ClipboardOffer.h"
#include "platform/linux/FormatListClipboard.h"
#include "platform/wayland/DataControlClient.h"

namespace kestrix {

class TDataControlClipboard : public TFormatListClipboard {
 public:
  // Data-control has no clipboard manager to save to: the offer lives as long as its server,
  // which kbank takes over.
  void KeepAfterExit() override;
  TSnapshotReader SnapshotReader() override;

 protected:
  bool CanOpen() const override { return true; }
  TReading Read() override;
  void Publish(std::vector<TFormatData> formats, std::vector<TFormatInFile> inFile) override;
  bool ServesFromFiles() const override { return true; }

 private:
  TClipboardOffer offer_;  // the last offer made
  TDataControlServer server_;
};

}  // namespace kestrix
