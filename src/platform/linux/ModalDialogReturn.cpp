#include "platform/linux/ModalDialogReturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

namespace kestrix {

TModalDialogReturn::TModalDialogReturn() {
  if (!qApp) return;
  qApp->installEventFilter(this);
  qApp->installNativeEventFilter(this);
}

TModalDialogReturn::~TModalDialogReturn() {
  if (!qApp) return;
  qApp->removeNativeEventFilter(this);
  qApp->removeEventFilter(this);
}

bool TModalDialogReturn::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowActivate && watched->isWidgetType())
    Activated(static_cast<QWidget*>(watched));
  return false;
}

bool TModalDialogReturn::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_FOCUS_IN) return false;
  const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
  // Sent only because the pointer is over the window: not an activation.
  if (focus->detail == XCB_NOTIFY_DETAIL_POINTER) return false;
  if (QWidget* window = QWidget::find(focus->event)) {
    // After the toolkit has handled the event, outside its event processing.
    QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(window)] {
      if (window) Activated(window);
    });
  }
  return false;
}

void TModalDialogReturn::Activated(QWidget* window) {
  QWidget* modal = QApplication::activeModalWidget();
  if (!window->isWindow() || !modal || modal == window || modal->isAncestorOf(window)) return;
  const QWidget* owner = modal->parentWidget();
  const bool blocks =
      modal->windowModality() == Qt::ApplicationModal || (owner && owner->window() == window);
  if (!blocks) return;
  if (modal->isMinimized()) modal->showNormal();
  modal->raise();
  modal->activateWindow();
}

}  // namespace kestrix
