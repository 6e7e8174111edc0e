#include "platform/linux/DialogFrame.h"

#include <QAbstractButton>
#include <QFont>
#include <QFontMetrics>
#include <QShortcut>

namespace kestrix {

Qt::WindowFlags ModalDialogFlags() {
  // Without CustomizeWindowHint the platform adds the buttons it thinks a window wants.
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

int CaptionWidth(const QWidget& window) {
  // Title bars often draw the title in bold, and some window managers show all their buttons
  // whatever the hints say.
  QFont bold = window.font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  return metrics.horizontalAdvance(window.windowTitle()) + 8 * metrics.height();
}

void HelpOnF1(QWidget* dialog, QAbstractButton* helpButton) {
  auto* key = new QShortcut(QKeySequence(Qt::Key_F1), dialog);
  key->setContext(Qt::WindowShortcut);
  QObject::connect(key, &QShortcut::activated, helpButton, &QAbstractButton::click);
}

}  // namespace kestrix
