#include "platform/linux/QtClipboard.h"

#include "platform/linux/X11SelectionReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>

namespace kestrix {

TFormatRegistry& ProcessFormatRegistry() {
  static TFormatRegistry registry;
  return registry;
}

namespace {

// Under X11 another program's offer is read by our own reader; our own offer, and every offer
// on other platforms, through the toolkit, which answers those without a round trip.
bool ReadsThroughX11() {
  return QGuiApplication::platformName() == QLatin1String("xcb") &&
         !QGuiApplication::clipboard()->ownsClipboard();
}

}  // namespace

TClipboardSnapshot ReadX11Clipboard(TClipboardProgress& progress) {
  TClipboardSnapshot snapshot;
  TX11SelectionReader reader;
  TSelectionRead read = reader.Read(TargetsWorthReading, &progress);
  if (read.Status == TSelectionStatus::Unavailable) return snapshot;
  snapshot.Readable = true;
  snapshot.LeftOut = std::move(read.LeftOut);
  TFormatRegistry& registry = ProcessFormatRegistry();
  for (TFormatData& f : FormatsFromTargets(std::move(read.Targets), registry))
    snapshot.Formats.push_back({f.Format, registry.NameOf(f.Format), std::move(f.Data)});
  return snapshot;
}

TSnapshotReader TQtClipboard::SnapshotReader() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !ReadsThroughX11()) return {};
  return ReadX11Clipboard;
}

bool TQtClipboard::Open() {
  if (open_ || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  leftOut_.clear();
  if (ReadsThroughX11()) {
    TClipboardProgress progress;
    TClipboardSnapshot snapshot = ReadX11Clipboard(progress);
    if (!snapshot.Readable) return false;
    formats_.clear();
    for (auto& f : snapshot.Formats) formats_.push_back({f.Format, std::move(f.Data)});
    leftOut_ = std::move(snapshot.LeftOut);
  } else {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    formats_ = mime ? FormatsFromMime(*mime, ProcessFormatRegistry()) : std::vector<TFormatData>();
  }
  open_ = true;
  emptied_ = false;
  return true;
}

void TQtClipboard::Close() {
  if (!open_) return;
  if (emptied_) {
    auto mime = MimeFromFormats(formats_, ProcessFormatRegistry());
    QGuiApplication::clipboard()->setMimeData(mime.release(), QClipboard::Clipboard);
  }
  open_ = emptied_ = false;
  formats_.clear();
}

bool TQtClipboard::Empty() {
  if (!open_) return false;
  emptied_ = true;
  formats_.clear();
  return true;
}

int TQtClipboard::CountFormats() { return static_cast<int>(formats_.size()); }

std::uint32_t TQtClipboard::EnumFormats(std::uint32_t previous) {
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
  return std::any_of(formats_.begin(), formats_.end(),
                     [&](const TFormatData& f) { return f.Format == format; });
}

THandle TQtClipboard::GetData(std::uint32_t format) {
  if (!open_) return THandle();
  for (const auto& f : formats_)
    if (f.Format == format) return f.Data;
  return THandle();
}

bool TQtClipboard::SetData(std::uint32_t format, THandle block) {
  if (!open_ || !emptied_ || format == 0) return false;
  for (auto& f : formats_)
    if (f.Format == format) {
      f.Data = std::move(block);
      return true;
    }
  formats_.push_back({format, std::move(block)});
  return true;
}

TQtClipboardWatcher::~TQtClipboardWatcher() { Leave(0, 0); }

TWindowId TQtClipboardWatcher::Join(TWindowId, std::function<void()> onDrawClipboard) {
  Leave(0, 0);
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  auto callback = std::make_shared<std::function<void()>>(std::move(onDrawClipboard));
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
  alive_.reset();
}

void TQtClipboardWatcher::Send(TWindowId, std::uint32_t, std::uintptr_t, std::uintptr_t) {}

}  // namespace kestrix
