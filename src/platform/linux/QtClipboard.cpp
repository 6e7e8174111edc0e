#include "platform/linux/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>

namespace kestrix {

TFormatRegistry& ProcessFormatRegistry() {
  static TFormatRegistry registry;
  return registry;
}

bool TQtClipboard::Open() {
  if (open_ || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  formats_ = mime ? FormatsFromMime(*mime, ProcessFormatRegistry()) : std::vector<TFormatData>();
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
