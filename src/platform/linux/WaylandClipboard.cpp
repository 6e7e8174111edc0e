#include "platform/linux/WaylandClipboard.h"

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
  const TBlockInFile dibInFile = DibInFile(streamed);
  const std::unique_ptr<QMimeData> mime = MimeFromFormats(formats, registry, dibInFile);
  std::vector<TOfferedType> offer;
  bool picture = false;
  for (const QString& type : mime->formats()) {
    if (type == QLatin1String("text/plain")) {
      // Programs ask for text under several names; each gets the same UTF-8.
      auto text = BytesOf(mime->text().toUtf8());
      for (const char* name : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING"})
        offer.push_back({name, text});
    } else if (type == QLatin1String("application/x-qt-image")) {
      // The toolkit's own picture type means nothing to other programs: image types do.
      picture = true;
    } else {
      offer.push_back({type.toStdString(), BytesOf(mime->data(type))});
    }
  }
  for (const TStreamedBlock& block : streamed)
    for (const std::string& type : block.Types)
      offer.push_back({type, nullptr, block.Block, block.EndsAtZero});
  if (!picture) return offer;
  // The picture goes under every image type that programs may ask for, after the stored ones
  // (a stored PNG goes as it is), each made only when asked for: a PNG first.
  const TPictureOnRequest dib = PictureOfFormats(formats, dibInFile);
  for (const QString& type : PictureTypes()) {
    const std::string name = type.toStdString();
    if (std::any_of(offer.begin(), offer.end(),
                    [&](const TOfferedType& t) { return t.Type == name; }))
      continue;
    offer.push_back(TOfferedType::MadeOnRequest(name, [dib, type] {
      const QByteArray made = dib.Encoded(type);
      return std::vector<std::uint8_t>(made.begin(), made.end());
    }));
  }
  return offer;
}

}  // namespace kestrix
