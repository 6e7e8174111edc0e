#pragma once
// The shortcut lists of the desktop's GlobalShortcuts portal on the bus, a(sa{sv}): each a name
// and its properties ("description", "preferred_trigger", "trigger_description").
#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace kestrix {

struct TPortalShortcut {
  QString Id;
  QVariantMap Properties;
};
using TPortalShortcutList = QList<TPortalShortcut>;

inline QDBusArgument& operator<<(QDBusArgument& argument, const TPortalShortcut& shortcut) {
  argument.beginStructure();
  argument << shortcut.Id << shortcut.Properties;
  argument.endStructure();
  return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, TPortalShortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.Id >> shortcut.Properties;
  argument.endStructure();
  return argument;
}

// Makes the list known to the bus's (un)marshalling; before the first call or export using it.
void RegisterPortalShortcutList();

}  // namespace kestrix

Q_DECLARE_METATYPE(kestrix::TPortalShortcut)
Q_DECLARE_METATYPE(kestrix::TPortalShortcutList)
