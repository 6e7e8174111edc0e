#include "platform/linux/ToolkitClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/linux/ClipboardReading.h"

namespace kestrix {

bool TToolkitClipboard::CanOpen() const {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

TFormatListClipboard::TReading TToolkitClipboard::Read() {
  TReading reading;
  if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard))
    reading.Formats = FormatsFromMime(*mime, ProcessFormatRegistry());
  return reading;
}

void TToolkitClipboard::Publish(std::vector<TFormatData> formats, std::vector<TFormatInFile>) {
  QGuiApplication::clipboard()->setMimeData(
      MimeFromFormats(formats, ProcessFormatRegistry()).release(), QClipboard::Clipboard);
}

}  // namespace kestrix
