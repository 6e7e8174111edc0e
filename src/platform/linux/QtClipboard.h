#pragma once
// The desktop clipboard through Qt, as a clipboard of numbered formats, and its change notices.
#include <QMetaObject>

#include <functional>
#include <memory>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/ClipboardViewer.h"
#include "platform/linux/ClipboardMapping.h"
#include "platform/linux/X11StreamedOffer.h"
#include "platform/wayland/DataControlClient.h"

namespace kestrix {

class TClipboardChangeThread;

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
// was read, for the mapping.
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

// Where this process reaches the clipboard through the compositor's data-control protocol
// (ProcessClipboardRoute), it is read and offered that way whatever platform the toolkit runs on;
// else through the toolkit, or our own X11 reader.
class TQtClipboard : public IClipboard {
 public:
  // Fails without a running Qt GUI application, unless the clipboard is reached through
  // data-control.
  bool Open() override;
  void Close() override;
  bool Empty() override;
  int CountFormats() override;
  std::uint32_t EnumFormats(std::uint32_t previous) override;
  std::string FormatName(std::uint32_t format) override;
  std::uint32_t RegisterFormat(const std::string& name) override;
  bool IsFormatAvailable(std::uint32_t format) override;
  THandle GetData(std::uint32_t format) override;
  std::shared_ptr<const TSpillBuffer> GetSpilled(std::uint32_t format) override;
  bool SetData(std::uint32_t format, THandle block) override;
  // A block left in its file is served from there a piece at a time, under X11 and through
  // data-control (see StreamedBlocks); anything else is read whole.
  bool SetDataInFile(std::uint32_t format, TBlockInFile block) override;
  std::vector<std::string> LeftOut() const override { return leftOut_; }
  TSnapshotReader SnapshotReader() override;
  void KeepAfterExit() override;

 private:
  std::vector<TFormatData> published_;          // the last offer this object made
  std::vector<TFormatInFile> publishedInFile_;  // and its blocks served from their files
  TX11StreamedOffer streamed_;
  std::vector<TFormatInFile> inFile_;  // set since Empty, left in their files
  TDataControlServer dataControl_;     // serves it, when offered through data-control
  std::vector<std::string> leftOut_;
  void ReadOnce();

  bool open_ = false;
  bool emptied_ = false;
  bool read_ = false;     // the clipboard has been read since Open
  bool readable_ = true;  // and could be
  // What the clipboard holds while open: the snapshot taken at Open, or, after Empty, the
  // formats set since.
  std::vector<TFormatData> formats_;
};

// Clipboard changes delivered as the draw-clipboard notice: QClipboard::dataChanged, or, where
// the clipboard is reached through data-control or through X11 beside a toolkit on another
// platform, what a listener of our own hears. There are no other viewers in the chain on this
// desktop, so nothing is ever sent on.
class TQtClipboardWatcher : public IClipboardWatcher {
 public:
  TQtClipboardWatcher();
  ~TQtClipboardWatcher() override;
  TWindowId Join(TWindowId self, std::function<void()> onDrawClipboard) override;
  void Leave(TWindowId self, TWindowId next) override;
  void Send(TWindowId target, std::uint32_t message, std::uintptr_t wParam,
            std::uintptr_t lParam) override;

 private:
  QMetaObject::Connection connection_;
  std::unique_ptr<TClipboardChangeThread> changes_;
  std::shared_ptr<bool> alive_;
};

}  // namespace kestrix
