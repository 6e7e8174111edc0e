#pragma once
// The desktop clipboard through the compositor's data-control protocol (platform/wayland), mapped
// to numbered formats by the same table as the X11 targets.
#include <functional>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/linux/ClipboardMapping.h"
#include "platform/linux/StreamedBlock.h"
#include "platform/wayland/DataControlClient.h"

namespace kestrix {

// Reads the clipboard through data-control; the Wayland counterpart of ReadX11Selection, with the
// same `chosen` and `prepared`. Any thread.
TSelectionRead ReadWaylandSelection(TClipboardProgress& progress,
                                    const std::function<void(bool pictures)>& chosen = {},
                                    TPreparedPicture* prepared = nullptr);
TClipboardSnapshot ReadWaylandClipboard(TClipboardProgress& progress);

// The types and bytes under which data-control offers a list of formats: those of
// MimeFromFormats, a text also under the other names Wayland programs ask for; the blocks sent
// from their files under their types; and the picture (the DIB, in memory or in its file among
// `streamed`) under the image types (PictureTypes) that no stored block gives, each made when a
// program asks for it.
std::vector<TOfferedType> OfferOfFormats(const std::vector<TFormatData>& formats,
                                         const TFormatRegistry& registry,
                                         const std::vector<TStreamedBlock>& streamed = {});

}  // namespace kestrix
