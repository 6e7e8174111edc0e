#include "platform/linux/WaylandClipboard.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <memory>

#include "platform/linux/ClipboardReading.h"

namespace kestrix {

namespace {

std::shared_ptr<const std::vector<std::uint8_t>> BytesOf(const QByteArray& bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

}  // namespace

TSelectionRead ReadWaylandSelection(TClipboardProgress& progress,
                                    const std::function<void(bool pictures)>& chosen,
                                    TPreparedPicture* prepared) {
  TDataControlClient client;
  return ReadChosenSelection(
      [&](const TTargetChooser& choose, TClipboardProgress* p, const TPieceSink& pieces) {
        return client.Read(choose, p, pieces);
      },
      progress, chosen, prepared);
}

TClipboardSnapshot ReadWaylandClipboard(TClipboardProgress& progress) {
  TPreparedPicture prepared;
  TSelectionRead read = ReadWaylandSelection(progress, {}, &prepared);
  return SnapshotOfSelection(std::move(read), std::move(prepared));
}

std::vector<TOfferedType> OfferOfFormats(const std::vector<TFormatData>& formats,
                                         const TFormatRegistry& registry,
                                         const std::vector<TStreamedBlock>& streamed) {
  const std::unique_ptr<QMimeData> mime = MimeFromFormats(formats, registry);
  std::vector<TOfferedType> offer;
  const QStringList types = mime->formats();
  for (const QString& type : types) {
    if (type == QLatin1String("text/plain")) {
      // Programs ask for text under several names; each gets the same UTF-8.
      auto text = BytesOf(mime->text().toUtf8());
      for (const char* name : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING"})
        offer.push_back({name, text});
    } else if (type == QLatin1String("application/x-qt-image")) {
      // The toolkit's own picture type means nothing to other programs: a PNG does, unless the
      // stored formats hold one already.
      if (types.contains(QLatin1String("image/png"))) continue;
      const QImage image = qvariant_cast<QImage>(mime->imageData());
      QByteArray png;
      QBuffer buffer(&png);
      if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        continue;
      offer.push_back({"image/png", BytesOf(png)});
    } else {
      offer.push_back({type.toStdString(), BytesOf(mime->data(type))});
    }
  }
  for (const TStreamedBlock& block : streamed)
    for (const std::string& type : block.Types)
      offer.push_back({type, nullptr, block.Block, block.EndsAtZero});
  return offer;
}

}  // namespace kestrix
