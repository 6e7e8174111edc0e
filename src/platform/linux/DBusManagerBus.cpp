#include "platform/linux/DBusManagerBus.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>

#include "platform/linux/DBusLauncherNotices.h"
#include "platform/linux/Xcb.h"

namespace kestrix {

void TManagerBusObject::Activate() {
  QTimer::singleShot(0, this, [this] {
    if (onActivate_) onActivate_();
  });
}

TDBusManagerBus::~TDBusManagerBus() {
  if (claimed_.empty()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(QString::fromStdString(claimed_));
  bus.unregisterObject(QString::fromLatin1(LauncherSignalPath));
}

bool TDBusManagerBus::Available() {
  return SessionBusConfigured() && QDBusConnection::sessionBus().isConnected();
}

bool TDBusManagerBus::Claim(const std::string& name) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QString::fromLatin1(LauncherSignalPath), &object_,
                          QDBusConnection::ExportAllSlots))
    return false;
  if (!bus.registerService(QString::fromStdString(name))) {
    bus.unregisterObject(QString::fromLatin1(LauncherSignalPath));
    return false;
  }
  claimed_ = name;
  return true;
}

bool TDBusManagerBus::Activate(const std::string& name) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = QString::fromStdString(name);
  if (!bus.interface()->isServiceRegistered(service)) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      service, QString::fromLatin1(LauncherSignalPath),
      QString::fromLatin1(LauncherSignalInterface), QString::fromLatin1(ManagerActivateMember));
  const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
  return reply.type() == QDBusMessage::ReplyMessage;
}

namespace {

// Under X11 the toolkit asks for the focus with the time of the last event it saw, which is older
// than the focus the user gave another window since, so the request would be ignored. The user
// asked for this window by starting the manager again: the request is made as a pager makes it
// (EWMH source 2, the current time), which window managers honour; without one the focus is set.
void ActivateX11Window(QWidget& window) {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) return;
  const std::uint32_t activeWindow = InternAtom(connection, "_NET_ACTIVE_WINDOW");
  const std::uint32_t supported = InternAtom(connection, "_NET_SUPPORTED");
  bool managed = false;
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, screen->root, supported, XCB_ATOM_ATOM, 0, 4096),
      nullptr));
  if (reply && reply->format == 32) {
    const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    managed = std::find(atoms, atoms + count, activeWindow) != atoms + count;
  }
  if (managed) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = activeWindow;
    event.data.data32[0] = 2;  // a pager's request, on the user's behalf
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
  } else {
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
  }
  xcb_flush(connection);
}

}  // namespace

void BringToFront(QWidget& window) {
  if (window.isMinimized()) window.showNormal();
  window.show();
  window.raise();
  window.activateWindow();
  // A modal dialog of the window is what the user must see and answer first.
  QWidget* modal = QApplication::activeModalWidget();
  QWidget& front = modal ? *modal : window;
  if (modal && modal != &window) {
    modal->raise();
    modal->activateWindow();
  }
  ActivateX11Window(front);
}

}  // namespace kestrix
