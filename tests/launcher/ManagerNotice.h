#pragma once
// The manager's notices to the launcher, posted on the session bus as another program does.
#include <QProcess>
#include <QString>

#include "platform/LauncherNotices.h"
#include "platform/linux/DBusLauncherNotices.h"

namespace kestrix::test {

inline bool PostNotice(TLauncherNotice notice) {
  return QProcess::execute(
             "dbus-send",
             {"--session", "--type=signal", LauncherSignalPath,
              QString(LauncherSignalInterface) + "." + LauncherSignalMember,
              "string:" + QString(LauncherMessageName), "uint64:" + QString::number(notice),
              "int64:" + QString::number(ManagerTag)}) == 0;
}

}  // namespace kestrix::test
