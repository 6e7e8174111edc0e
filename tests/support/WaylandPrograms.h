#pragma once
// The other programs on a Wayland clipboard in the tests: wl-copy, wl-paste and the test client
// data_control_offer (DATA_CONTROL_OFFER_PATH), run in the session the test program entered.
#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <memory>

namespace kestrix::test {

// A program's exit code and output; Exit -1 when it did not end within ten seconds.
struct TProgramRun {
  int Exit = -1;
  QByteArray Out, Err;
};
TProgramRun RunProgram(const QString& program, const QStringList& arguments,
                       const QByteArray& input = {});

// Puts `bytes` on the clipboard with wl-copy and waits until wl-paste reads them back.
bool WlCopy(const QByteArray& bytes, const QString& type = "text/plain");
// What wl-paste reads of `type` (with no newline added).
QByteArray WlPaste(const QString& type);
// The types wl-paste lists, in the owner's order.
QStringList WlPasteTypes();

// data_control_offer, ended (killed) with the object.
struct TOfferProcess {
  QProcess Process;
  ~TOfferProcess();
};
// data_control_offer with the given TYPE=FILE arguments, once it owns the clipboard; null when it
// did not get there.
std::unique_ptr<TOfferProcess> StartOffer(const QStringList& arguments);

}  // namespace kestrix::test
