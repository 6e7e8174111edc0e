#include "platform/linux/DialogFrame.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QShortcut>

namespace kestrix {

Qt::WindowFlags ModalDialogFlags() {
  // Without CustomizeWindowHint the platform adds the buttons it thinks a window wants.
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

int CaptionWidth(const QWidget& window) {
  const QFontMetrics metrics(window.font());
  return metrics.horizontalAdvance(window.windowTitle()) + 6 * metrics.height();
}

void HelpOnF1(QWidget* dialog, QAbstractButton* helpButton) {
  auto* key = new QShortcut(QKeySequence(Qt::Key_F1), dialog);
  key->setContext(Qt::WindowShortcut);
  QObject::connect(key, &QShortcut::activated, helpButton, &QAbstractButton::click);
}

}  // namespace kestrix
