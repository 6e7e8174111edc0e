#include "platform/linux/ClipboardOffer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include "platform/ClipTransfer.h"
#include "platform/linux/ClipboardReading.h"
#include "store/TempFile.h"

namespace kestrix {

TClipboardOffer MakeOffer(std::vector<TFormatData> formats, std::vector<TFormatInFile> inFile) {
  TClipboardOffer offer;
  offer.Streamed = StreamedBlocks(std::move(inFile), formats, ProcessFormatRegistry());
  offer.Formats = std::move(formats);
  return offer;
}

bool HandOfferToKbank(const TClipboardOffer& offer, bool onX11) {
  const TFormatRegistry& registry = ProcessFormatRegistry();
  std::vector<TStoredFormat> formats;
  for (const TFormatData& f : offer.Formats)
    formats.push_back({f.Format, registry.NameOf(f.Format), f.Data, {}});
  for (const TStreamedBlock& f : offer.Streamed)
    formats.push_back({f.Format, registry.NameOf(f.Format), THandle(), f.Block});
  TTempFile file(OfferFilePrefix);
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

}  // namespace kestrix
