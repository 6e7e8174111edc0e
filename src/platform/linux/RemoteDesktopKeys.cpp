#include "platform/linux/RemoteDesktopKeys.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include "platform/linux/PortalRequest.h"

namespace kestrix {

namespace {

constexpr char RemoteDesktopInterface[] = "org.freedesktop.portal.RemoteDesktop";
constexpr unsigned KeyboardDevice = 1;
// Kept until the user takes the grant back, where the portal knows restore tokens (version 2).
constexpr unsigned PersistUntilRevoked = 2;
constexpr unsigned TokenVersion = 2;
constexpr std::uint32_t ControlLeft = 0xffe3;
constexpr qint64 TokenSizeLimit = 4096;
// Long enough for a user to read the desktop's question and answer it.
constexpr int GrantWaitMs = 60000;
// A portal answers a key at once; one that does not is stuck, and the keys after it wait no more.
constexpr int KeyAnswerWaitMs = 2000;

QDBusConnection Bus() { return QDBusConnection::sessionBus(); }

}  // namespace

TRemoteDesktopKeys::TRemoteDesktopKeys(std::string tokenFile) : tokenFile_(std::move(tokenFile)) {}

TRemoteDesktopKeys::~TRemoteDesktopKeys() {
  if (!session_.isEmpty())
    Bus().call(QDBusMessage::createMethodCall(PortalService, session_,
                                              "org.freedesktop.portal.Session", "Close"),
               QDBus::NoBlock);
}

bool TRemoteDesktopKeys::Offered() { return PortalInterfaceVersion(RemoteDesktopInterface) > 0; }

std::string TRemoteDesktopKeys::DefaultTokenFile() {
  return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
          "/kestrix/remote-desktop-token")
      .toStdString();
}

bool TRemoteDesktopKeys::Prepare() {
  if (!asked_) Start();
  if (started_ || refused_) return started_;
  QEventLoop loop;
  QTimer tick;
  connect(&tick, &QTimer::timeout, &loop, [&] {
    if (started_ || refused_) loop.quit();
  });
  QTimer::singleShot(GrantWaitMs, &loop, &QEventLoop::quit);
  tick.start(5);
  loop.exec();
  return started_;
}

void TRemoteDesktopKeys::Start() {
  asked_ = true;
  version_ = PortalInterfaceVersion(RemoteDesktopInterface);
  CreatePortalSession(this, RemoteDesktopInterface, "kestrix_keys", [this](const QString& session) {
    session_ = session;
    if (session_.isEmpty()) {
      Refuse();
      return;
    }
    SelectDevices();
  });
}

void TRemoteDesktopKeys::SelectDevices() {
  QVariantMap options{{"types", KeyboardDevice}};
  if (version_ >= TokenVersion) {
    options["persist_mode"] = PersistUntilRevoked;
    QFile file(QString::fromStdString(tokenFile_));
    if (file.open(QIODevice::ReadOnly)) {
      const QString token = QString::fromUtf8(file.read(TokenSizeLimit)).trimmed();
      if (!token.isEmpty()) options["restore_token"] = token;
    }
  }
  TPortalRequest::Ask(this, RemoteDesktopInterface, "SelectDevices",
                      {QVariant::fromValue(QDBusObjectPath(session_)), options},
                      [this](unsigned code, const QVariantMap&) {
                        if (code != 0) {
                          Refuse();
                          return;
                        }
                        StartSession();
                      });
}

void TRemoteDesktopKeys::StartSession() {
  TPortalRequest::Ask(this, RemoteDesktopInterface, "Start",
                      {QVariant::fromValue(QDBusObjectPath(session_)), QString(), QVariantMap()},
                      [this](unsigned code, const QVariantMap& results) {
                        if (code != 0 || !(results.value("devices").toUInt() & KeyboardDevice)) {
                          Refuse();
                          return;
                        }
                        started_ = true;
                        // Each token is good for one restore: the one given now replaces the one
                        // used.
                        const QString token = results.value("restore_token").toString();
                        if (token.isEmpty()) return;
                        QDir().mkpath(QFileInfo(QString::fromStdString(tokenFile_)).path());
                        QSaveFile file(QString::fromStdString(tokenFile_));
                        if (file.open(QIODevice::WriteOnly)) {
                          file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                          file.write(token.toUtf8());
                          file.commit();
                        }
                      });
}

void TRemoteDesktopKeys::Refuse() {
  if (refused_) return;
  refused_ = true;
  started_ = false;
  if (onRefused_) onRefused_();
}

void TRemoteDesktopKeys::WaitForRelease(int timeoutMs) {
  if (!byCommand_) return;
  byCommand_ = false;
  QEventLoop loop;
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
}

bool TRemoteDesktopKeys::Key(std::uint32_t keySym, bool pressed, bool waitForAnswer) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      PortalService, PortalPath, RemoteDesktopInterface, "NotifyKeyboardKeysym");
  call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap()
       << static_cast<int>(keySym) << static_cast<unsigned>(pressed ? 1 : 0);
  if (!waitForAnswer) {
    Bus().call(call, QDBus::NoBlock);
    return false;
  }
  // The portal hands each call on to the desktop from a worker thread of its own, and answers
  // once it has: keys sent without waiting for that answer may reach the desktop in another
  // order (the letter's release before its press, the letter after Ctrl's release), and the
  // focused program then hears no Ctrl+V and a letter left held down.
  const QDBusMessage answer = Bus().call(call, QDBus::Block, KeyAnswerWaitMs);
  return answer.type() != QDBusMessage::ErrorMessage ||
         QDBusError(answer).type() != QDBusError::NoReply;
}

void TRemoteDesktopKeys::SendCtrlKey(std::uint32_t keySym) {
  if (!started_) return;
  // The releases go out whatever became of the presses, so that no key stays held; after a
  // portal that did not answer, they no longer wait for it.
  bool answering = true;
  answering = Key(ControlLeft, true, answering);
  answering = Key(keySym, true, answering);
  answering = Key(keySym, false, answering);
  Key(ControlLeft, false, answering);
}

}  // namespace kestrix
