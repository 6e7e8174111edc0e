#include "platform/linux/DataControlClipboard.h"

#include "platform/linux/ClipboardReading.h"
#include "platform/linux/WaylandClipboard.h"

namespace kestrix {

void TDataControlClipboard::KeepAfterExit() {
  if (server_.Serving() && !offer_.Empty()) HandOfferToKbank(offer_, false);
}

TSnapshotReader TDataControlClipboard::SnapshotReader() { return ReadWaylandClipboard; }

TFormatListClipboard::TReading TDataControlClipboard::Read() {
  return ReadWith(ReadWaylandClipboard);
}

void TDataControlClipboard::Publish(std::vector<TFormatData> formats,
                                    std::vector<TFormatInFile> inFile) {
  offer_ = MakeOffer(std::move(formats), std::move(inFile));
  // A failed offer leaves nothing to keep after exit.
  if (!server_.Start(OfferOfFormats(offer_.Formats, ProcessFormatRegistry(), offer_.Streamed)))
    offer_ = {};
}

}  // namespace kestrix
