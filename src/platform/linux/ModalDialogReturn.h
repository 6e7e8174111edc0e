#pragma once
// A window that a modal dialog blocks takes no input. When the user activates it while the
// dialog is minimised, or lies hidden behind it, the dialog comes back in front, so the program
// never looks frozen. On X11 the toolkit passes such an activation on to the dialog itself, which
// a minimised (unmapped) dialog never takes: the focus event is read here before that.
#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

namespace kestrix {

// Installed on the application as long as it lives.
class TModalDialogReturn : public QObject, public QAbstractNativeEventFilter {
 public:
  TModalDialogReturn();
  ~TModalDialogReturn() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  void Activated(QWidget* window);
};

}  // namespace kestrix
