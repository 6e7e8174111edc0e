#include "platform/linux/QtClipboard.h"

#include "platform/linux/ClipboardChangeThread.h"
#include "platform/linux/X11ClipboardManager.h"
#include "platform/linux/WaylandClipboard.h"
#include "platform/linux/StreamedBlock.h"
#include "platform/linux/X11SelectionReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <QProcess>
#include <QProcessEnvironment>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "base/FieldText.h"
#include "store/BankFormat.h"
#include "store/TempFile.h"
#include "platform/ClipTransfer.h"

namespace kestrix {

TFormatRegistry& ProcessFormatRegistry() {
  static TFormatRegistry registry;
  return registry;
}

namespace {

// Under X11 another program's offer is read by our own reader; our own offer, and every offer
// on other platforms, through the toolkit, which answers those without a round trip.
// A Wayland session without data-control mirrors its clipboard to the programs of its X server,
// where our reader and our offers need no focus, unlike the toolkit's clipboard there: the window
// then reads and offers through X11 whatever platform its toolkit runs on.
bool UsesX11BesideToolkit() {
  return ProcessClipboardRoute() == TClipboardRoute::X11 &&
         QGuiApplication::platformName() != QLatin1String("xcb") &&
         InWaylandSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
}

bool ReadsThroughX11() {
  if (UsesX11BesideToolkit()) return true;
  return QGuiApplication::platformName() == QLatin1String("xcb") &&
         !QGuiApplication::clipboard()->ownsClipboard();
}

bool UsesDataControl() { return ProcessClipboardRoute() == TClipboardRoute::DataControl; }

bool HasGuiApplication() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// kbank serves an offer from a file handed to it, until another program takes the clipboard: how
// an offer outlives us, and how it reaches the X server when our toolkit is not its client.
// True once kbank's background child owns the clipboard.
bool HandOfferToKbank(const std::vector<TFormatData>& published,
                      const std::vector<TFormatInFile>& publishedInFile, bool onX11) {
  std::vector<TStoredFormat> formats;
  for (const TFormatData& f : published)
    formats.push_back({f.Format, ProcessFormatRegistry().NameOf(f.Format), f.Data, {}});
  for (const TFormatInFile& f : publishedInFile)
    formats.push_back({f.Format, ProcessFormatRegistry().NameOf(f.Format), THandle(), f.Block});
  TTempFile file("kestrix-offer-");
  if (!file.Close() || !WriteStoredFormats(file.Path(), formats)) return false;
  QProcess kbank;
  if (onX11) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    kbank.setProcessEnvironment(environment);
  }
  kbank.start(QCoreApplication::applicationDirPath() + "/kbank",
              {"serve", QString::fromStdString(file.Path())});
  // kbank has read (and removed) the file once it returns, which is when its background child
  // owns the clipboard; a file it never got is removed here.
  return kbank.waitForStarted(5000) && kbank.waitForFinished(10000) &&
         kbank.exitStatus() == QProcess::NormalExit && kbank.exitCode() == 0;
}

}  // namespace

TSelectionRead ReadChosenSelection(const TSelectionReaderCall& read, TClipboardProgress& progress,
                                   const std::function<void(bool pictures)>& chosen,
                                   TPreparedPicture* prepared) {
  bool told = false;
  std::unique_ptr<TPicturePreparer> preparer;
  TSelectionRead result = read(
      [&](const std::vector<std::string>& offered) {
        std::vector<std::string> names = TargetsWorthReading(offered);
        told = true;
        if (prepared) preparer = std::make_unique<TPicturePreparer>(names);
        if (chosen) chosen(std::any_of(names.begin(), names.end(), IsPictureTarget));
        return names;
      },
      &progress,
      [&](const std::string& target, std::span<const std::uint8_t> piece) {
        if (preparer) preparer->Piece(target, piece);
      });
  if (!told && chosen) chosen(false);
  if (preparer) *prepared = preparer->Finish(result.Targets);
  return result;
}

TSelectionRead ReadX11Selection(TClipboardProgress& progress,
                                const std::function<void(bool pictures)>& chosen,
                                TPreparedPicture* prepared) {
  TX11SelectionReader reader;
  return ReadChosenSelection(
      [&](const TTargetChooser& choose, TClipboardProgress* p, const TPieceSink& pieces) {
        return reader.Read(choose, p, pieces);
      },
      progress, chosen, prepared);
}

TClipboardSnapshot ReadX11Clipboard(TClipboardProgress& progress) {
  TPreparedPicture prepared;
  TSelectionRead read = ReadX11Selection(progress, {}, &prepared);
  return SnapshotOfSelection(std::move(read), std::move(prepared));
}

TClipboardSnapshot SnapshotOfSelection(TSelectionRead read, TPreparedPicture prepared) {
  TClipboardSnapshot snapshot;
  snapshot.LeftOut = std::move(read.LeftOut);  // also when nothing could be read: they say why
  if (read.Status == TSelectionStatus::Unavailable) return snapshot;
  snapshot.Readable = true;
  TFormatRegistry& registry = ProcessFormatRegistry();
  for (TFormatData& f : FormatsFromTargets(std::move(read.Targets), registry, std::move(prepared)))
    snapshot.Formats.push_back(
        {f.Format, registry.NameOf(f.Format), std::move(f.Data), std::move(f.Spilled)});
  return snapshot;
}

void TQtClipboard::KeepAfterExit() {
  if (UsesDataControl()) {
    // Data-control has no clipboard manager to save to: the offer lives as long as its server.
    if (dataControl_.Serving() && !(published_.empty() && publishedInFile_.empty()))
      HandOfferToKbank(published_, publishedInFile_, false);
    return;
  }
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
      QGuiApplication::platformName() != QLatin1String("xcb") ||
      !QGuiApplication::clipboard()->ownsClipboard() ||
      (published_.empty() && publishedInFile_.empty()))
    return;
  // A clipboard manager is asked to save the offer now, while our event loop still answers its
  // requests (large targets go by INCR, which needs that loop). Once it has, the offer is given
  // up, which is its cue to serve what it saved; the toolkit would otherwise ask it again at
  // exit, and then refuse it every target too large for one request.
  const bool saved = SaveToClipboardManager(
      [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
  if (saved) {
    if (QGuiApplication::clipboard()->ownsClipboard())
      QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    return;
  }
  HandOfferToKbank(published_, publishedInFile_, false);
}

TSnapshotReader TQtClipboard::SnapshotReader() {
  if (UsesDataControl()) return ReadWaylandClipboard;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !ReadsThroughX11())
    return {};
  return ReadX11Clipboard;
}

bool TQtClipboard::Open() {
  if (open_ || (!HasGuiApplication() && !UsesDataControl())) return false;
  open_ = true;
  emptied_ = read_ = false;
  readable_ = true;
  formats_.clear();
  inFile_.clear();
  leftOut_.clear();
  return true;
}

void TQtClipboard::ReadOnce() {
  // Reading waits until the first question: putting a clipboard never waits for the old owner.
  if (!open_ || read_ || emptied_) return;
  read_ = true;
  if (UsesDataControl() || ReadsThroughX11()) {
    TClipboardProgress progress;
    TClipboardSnapshot snapshot =
        UsesDataControl() ? ReadWaylandClipboard(progress) : ReadX11Clipboard(progress);
    readable_ = snapshot.Readable;
    for (auto& f : snapshot.Formats)
      formats_.push_back({f.Format, std::move(f.Data), std::move(f.Spilled)});
    leftOut_ = std::move(snapshot.LeftOut);
  } else if (!publishedInFile_.empty() && QGuiApplication::clipboard()->ownsClipboard()) {
    // Our own offer: the toolkit only lists the blocks served from their files, so it is read
    // from what was published.
    formats_ = published_;
    for (const TFormatInFile& f : publishedInFile_)
      if (THandle whole = f.Block.ReadWhole()) formats_.push_back({f.Format, std::move(whole)});
  } else {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (mime) formats_ = FormatsFromMime(*mime, ProcessFormatRegistry());
  }
}

void TQtClipboard::Close() {
  if (!open_) return;
  if (emptied_) {
    TFormatRegistry& registry = ProcessFormatRegistry();
    const std::vector<TStreamedBlock> streamed =
        StreamedBlocks(std::move(inFile_), formats_, registry);
    published_ = formats_;
    publishedInFile_.clear();
    for (const TStreamedBlock& block : streamed)
      publishedInFile_.push_back({block.Format, block.Block});
    if (UsesDataControl()) {
      // A failed offer leaves nothing to keep after exit.
      if (!dataControl_.Start(OfferOfFormats(formats_, registry, streamed))) {
        published_.clear();
        publishedInFile_.clear();
      }
    } else if (UsesX11BesideToolkit()) {
      // Served by kbank from the start, so nothing is left to hand over at exit.
      HandOfferToKbank(published_, publishedInFile_, true);
      published_.clear();
      publishedInFile_.clear();
    } else {
      auto mime = MimeFromFormats(formats_, registry);
      // Listed with the rest of the offer; their requests are answered before the toolkit sees
      // them.
      for (const TStreamedBlock& block : streamed)
        for (const std::string& type : block.Types)
          if (!mime->hasFormat(QString::fromStdString(type)))
            mime->setData(QString::fromStdString(type), QByteArray());
      QGuiApplication::clipboard()->setMimeData(mime.release(), QClipboard::Clipboard);
      streamed_.Serve(streamed);
    }
  }
  open_ = emptied_ = false;
  formats_.clear();
  inFile_.clear();
}

bool TQtClipboard::Empty() {
  if (!open_) return false;
  emptied_ = true;
  formats_.clear();
  inFile_.clear();
  return true;
}

int TQtClipboard::CountFormats() {
  ReadOnce();
  return readable_ ? static_cast<int>(formats_.size()) : -1;
}

std::uint32_t TQtClipboard::EnumFormats(std::uint32_t previous) {
  ReadOnce();
  if (!open_ || formats_.empty()) return 0;
  if (previous == 0) return formats_.front().Format;
  for (std::size_t i = 0; i + 1 < formats_.size(); ++i)
    if (formats_[i].Format == previous) return formats_[i + 1].Format;
  return 0;
}

std::string TQtClipboard::FormatName(std::uint32_t format) {
  return ProcessFormatRegistry().NameOf(format);
}

std::uint32_t TQtClipboard::RegisterFormat(const std::string& name) {
  return ProcessFormatRegistry().Register(name);
}

bool TQtClipboard::IsFormatAvailable(std::uint32_t format) {
  ReadOnce();
  return std::any_of(formats_.begin(), formats_.end(),
                     [&](const TFormatData& f) { return f.Format == format; });
}

THandle TQtClipboard::GetData(std::uint32_t format) {
  if (!open_) return THandle();
  ReadOnce();
  for (const auto& f : formats_)
    if (f.Format == format) return f.Spilled ? BlockOfSpilled(*f.Spilled) : f.Data;
  return THandle();
}

std::shared_ptr<const TSpillBuffer> TQtClipboard::GetSpilled(std::uint32_t format) {
  if (!open_) return nullptr;
  ReadOnce();
  for (const auto& f : formats_)
    if (f.Format == format) return f.Spilled;
  return nullptr;
}

bool TQtClipboard::SetDataInFile(std::uint32_t format, TBlockInFile block) {
  // The toolkit's own clipboard on other platforms takes whole blocks only.
  if (!UsesDataControl() && !UsesX11BesideToolkit() &&
      (!HasGuiApplication() || QGuiApplication::platformName() != QLatin1String("xcb")))
    return IClipboard::SetDataInFile(format, std::move(block));
  if (!open_ || !emptied_ || format == 0) return false;
  std::erase_if(formats_, [&](const TFormatData& f) { return f.Format == format; });
  std::erase_if(inFile_, [&](const TFormatInFile& f) { return f.Format == format; });
  inFile_.push_back({format, std::move(block)});
  return true;
}

bool TQtClipboard::SetData(std::uint32_t format, THandle block) {
  if (!open_ || !emptied_ || format == 0) return false;
  std::erase_if(inFile_, [&](const TFormatInFile& f) { return f.Format == format; });
  for (auto& f : formats_)
    if (f.Format == format) {
      f.Data = std::move(block);
      return true;
    }
  formats_.push_back({format, std::move(block)});
  return true;
}

TQtClipboardWatcher::TQtClipboardWatcher() = default;
TQtClipboardWatcher::~TQtClipboardWatcher() { Leave(0, 0); }

TWindowId TQtClipboardWatcher::Join(TWindowId, std::function<void()> onDrawClipboard) {
  Leave(0, 0);
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  auto callback = std::make_shared<std::function<void()>>(std::move(onDrawClipboard));
  // Where the clipboard is not the toolkit's, neither are its change notices.
  if (UsesDataControl())
    changes_ = std::make_unique<TClipboardChangeThread>(
        TClipboardChangeThread::TSource::DataControl, [callback] { (*callback)(); });
  else if (UsesX11BesideToolkit())
    changes_ = std::make_unique<TClipboardChangeThread>(TClipboardChangeThread::TSource::X11,
                                                        [callback] { (*callback)(); });
  else
    connection_ = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                                   [callback] { (*callback)(); });
  // A viewer gets one notice as it joins; it comes from the event loop, like the others.
  alive_ = std::make_shared<bool>(true);
  std::weak_ptr<bool> alive = alive_;
  QTimer::singleShot(0, QGuiApplication::clipboard(), [alive, callback] {
    if (alive.lock()) (*callback)();
  });
  return 0;
}

void TQtClipboardWatcher::Leave(TWindowId, TWindowId) {
  if (connection_) QObject::disconnect(connection_);
  connection_ = {};
  changes_.reset();
  alive_.reset();
}

void TQtClipboardWatcher::Send(TWindowId, std::uint32_t, std::uintptr_t, std::uintptr_t) {}

}  // namespace kestrix
