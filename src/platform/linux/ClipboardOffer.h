#pragma once
// Our own offer as the clipboards of each kind keep it after Close: to read it back while we own
// the clipboard, and to hand it on when the program ends.
#include <vector>

#include "platform/linux/ClipboardMapping.h"
#include "platform/linux/StreamedBlock.h"

namespace kestrix {

struct TClipboardOffer {
  std::vector<TFormatData> Formats;
  std::vector<TStreamedBlock> Streamed;  // sent a piece at a time from their files

  bool Empty() const { return Formats.empty() && Streamed.empty(); }
};

// The offer of formats set whole and formats left in their files (see StreamedBlocks).
TClipboardOffer MakeOffer(std::vector<TFormatData> formats, std::vector<TFormatInFile> inFile);

// kbank serves an offer from a file handed to it, until another program takes the clipboard: how
// an offer outlives us, and how it reaches the X server when our toolkit is not its client
// (`onX11`). True once kbank's background child owns the clipboard.
bool HandOfferToKbank(const TClipboardOffer& offer, bool onX11);

}  // namespace kestrix
