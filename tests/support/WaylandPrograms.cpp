#include "support/WaylandPrograms.h"

#include <QDeadlineTimer>
#include <QThread>

namespace kestrix::test {

TProgramRun RunProgram(const QString& program, const QStringList& arguments,
                       const QByteArray& input) {
  QProcess process;
  process.start(program, arguments);
  TProgramRun run;
  if (!process.waitForStarted(5000)) return run;
  if (!input.isNull()) process.write(input);
  process.closeWriteChannel();
  // A background child that kept our pipes would show up here as a time-out.
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.Exit = process.exitCode();
  run.Out = process.readAllStandardOutput();
  run.Err = process.readAllStandardError();
  return run;
}

bool WlCopy(const QByteArray& bytes, const QString& type) {
  if (RunProgram("wl-copy", {"--type", type}, bytes).Exit != 0) return false;
  // wl-copy returns while its background copy takes the clipboard.
  QDeadlineTimer deadline(5000);
  while (!deadline.hasExpired()) {
    if (WlPaste(type) == bytes) return true;
    QThread::msleep(20);
  }
  return false;
}

QByteArray WlPaste(const QString& type) {
  return RunProgram("wl-paste", {"--no-newline", "--type", type}).Out;
}

QStringList WlPasteTypes() {
  QStringList types;
  for (const QByteArray& line : RunProgram("wl-paste", {"--list-types"}).Out.split('\n'))
    if (!line.isEmpty()) types << QString::fromUtf8(line);
  return types;
}

TOfferProcess::~TOfferProcess() {
  Process.kill();
  Process.waitForFinished();
}

std::unique_ptr<TOfferProcess> StartOffer(const QStringList& arguments) {
  auto offer = std::make_unique<TOfferProcess>();
  offer->Process.start(DATA_CONTROL_OFFER_PATH, arguments);
  QDeadlineTimer deadline(5000);
  while (!offer->Process.canReadLine() && !deadline.hasExpired() &&
         offer->Process.state() != QProcess::NotRunning)
    offer->Process.waitForReadyRead(50);
  if (!offer->Process.canReadLine() || offer->Process.readLine().trimmed() != "ready")
    return nullptr;
  return offer;
}

}  // namespace kestrix::test
