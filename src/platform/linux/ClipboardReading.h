#pragma once
// Reading the desktop clipboard with our own readers (X11, data-control), off any thread, into
// numbered formats; and the registered format numbers of this process.
#include <functional>
#include <memory>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/linux/ClipboardMapping.h"

namespace kestrix {

// The registered format numbers of this process, shared by every clipboard object.
TFormatRegistry& ProcessFormatRegistry();

// Reads the desktop clipboard through our own X11 selection reader. Any thread; never call it on
// the thread that serves this process's own offer while this process owns the clipboard.
TClipboardSnapshot ReadX11Clipboard(TClipboardProgress& progress);
// Its two halves: the targets worth reading, as read; and the formats they map to. The mapping
// of a picture asks the toolkit for the screen's resolution, so it needs its GUI application.
// `chosen` learns, as soon as the targets to read are known and before they are read, whether
// a picture is among them (false when none will be read), so that the application can be
// started meanwhile on another thread; `prepared`, when given, gets a PNG picture made while it
// was read, for the mapping (or being made, when the caller set its Apart).
TSelectionRead ReadX11Selection(TClipboardProgress& progress,
                                const std::function<void(bool pictures)>& chosen = {},
                                TPreparedPicture* prepared = nullptr);
TClipboardSnapshot SnapshotOfSelection(TSelectionRead read, TPreparedPicture prepared = {});
// What the X11 and the Wayland readings share: `read` is a reader's Read, asked to read the types
// worth reading and to hand their pieces to a picture preparer; `chosen` and `prepared` as above.
using TSelectionReaderCall = std::function<TSelectionRead(
    const TTargetChooser& choose, TClipboardProgress* progress, const TPieceSink& pieces)>;
TSelectionRead ReadChosenSelection(const TSelectionReaderCall& read, TClipboardProgress& progress,
                                   const std::function<void(bool pictures)>& chosen,
                                   TPreparedPicture* prepared);
// ReadX11Selection or its Wayland counterpart, as the session's route has it.
using TSelectionReading = std::function<TSelectionRead(
    TClipboardProgress& progress, const std::function<void(bool pictures)>& chosen,
    TPreparedPicture* prepared)>;

}  // namespace kestrix
