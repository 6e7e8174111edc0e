#pragma once
// The desktop's notification service as the launcher's tests stand it in on the session bus:
// it keeps the body of every notification the launcher sends.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <string>
#include <vector>

namespace kestrix {

class TNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  std::vector<std::string> Bodies;
 public slots:
  uint Notify(const QString&, uint, const QString&, const QString&, const QString& body,
              const QStringList&, const QVariantMap&, int) {
    Bodies.push_back(body.toStdString());
    return static_cast<uint>(Bodies.size());
  }
};

}  // namespace kestrix
