#pragma once
// The clipboard of the X server. Another program's offer is read by our own reader; our own offer
// goes out through the toolkit running on that server, which answers it without a round trip, or,
// where the toolkit is a Wayland client, through a background kbank.
#include "platform/linux/ClipboardOffer.h"
#include "platform/linux/FormatListClipboard.h"
#include "platform/linux/X11StreamedOffer.h"

#include <optional>

namespace kestrix {

// Whether the X server names a window of the toolkit's connection as the clipboard's owner; none
// when the toolkit is not on an X server. The toolkit's own ownsClipboard may be wrong: it takes an
// ownership the server refused (another program's later claim came first) as given, and does not
// hear of losing it to a program whose claim carries an older time than its own.
std::optional<bool> ToolkitOwnsX11Clipboard();

// The toolkit runs on the X server.
class TX11Clipboard : public TFormatListClipboard {
 public:
  // A clipboard manager is asked to save the offer, or else kbank serves it.
  void KeepAfterExit() override;
  // Empty while the offer is our own: the toolkit answers it on the window's thread.
  TSnapshotReader SnapshotReader() override;

 protected:
  bool CanOpen() const override;
  TReading Read() override;
  void Publish(std::vector<TFormatData> formats, std::vector<TFormatInFile> inFile) override;
  bool ServesFromFiles() const override { return true; }

 private:
  TClipboardOffer offer_;  // the last offer made
  TX11StreamedOffer streamed_;
};

// A Wayland session without data-control that mirrors its clipboard to the programs of its X
// server, where our reader and our offers need no focus, unlike the toolkit's clipboard there.
class TMirroredX11Clipboard : public TFormatListClipboard {
 public:
  TSnapshotReader SnapshotReader() override;

 protected:
  bool CanOpen() const override;
  TReading Read() override;
  // Served by kbank from the start, so nothing is left to hand over at exit.
  void Publish(std::vector<TFormatData> formats, std::vector<TFormatInFile> inFile) override;
  bool ServesFromFiles() const override { return true; }
};

}  // namespace kestrix
