#include "options/dialog/HotKeyEdit.h"

#include <QKeyEvent>

#include "options/dialog/ShortcutKeys.h"

namespace kestrix {

namespace {

bool HoldsCtrlOrAlt(const QKeyEvent* event) {
  return event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
}

}  // namespace

THotKeyEdit::THotKeyEdit(QWidget* parent) : QLineEdit(parent) {
  // Text reaches it only as a shortcut: no typing, pasting (middle button too) or dropping.
  setReadOnly(true);
  setAcceptDrops(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  SetHotKey({});
}

void THotKeyEdit::SetHotKey(const THotKeyDef& hotKey) {
  hotKey_ = hotKey;
  setText(ShortcutText(HotKeyToShortcut(hotKey)));
}

bool THotKeyEdit::event(QEvent* event) {
  // A combination meant for this control must not run a shortcut or a label's access key.
  if (event->type() == QEvent::ShortcutOverride && HoldsCtrlOrAlt(static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QLineEdit::event(event);
}

void THotKeyEdit::keyPressEvent(QKeyEvent* event) {
  if (!HoldsCtrlOrAlt(event)) {
    const int key = event->key();
    // Enter and Esc reach the dialog's Ok and Cancel.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      event->ignore();
      return;
    }
    // Backspace or Delete alone takes the shortcut away ("None").
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) &&
        !(event->modifiers() & Qt::ShiftModifier)) {
      event->accept();
      SetHotKey({});
      return;
    }
  }
  event->accept();
  const std::optional<TShortcut> shortcut = ShortcutOfKeyPress(event->keyCombination());
  if (shortcut && IsAcceptedShortcut(*shortcut)) SetHotKey(ShortcutToHotKey(*shortcut));
}

}  // namespace kestrix
