#pragma once
#include <QLineEdit>

#include "options/Options.h"

namespace kestrix {

// A shortcut control: shows one launcher shortcut and takes a new one from the next key
// pressed with Ctrl or Alt (and Shift if wanted). A key alone, with Shift alone, or one
// without a virtual-key code is refused and the control keeps what it held. Tab, Enter and
// Esc without Ctrl or Alt keep their usual meaning in the dialog.
class THotKeyEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit THotKeyEdit(QWidget* parent = nullptr);

  // Shows `hotKey`; HotKey() gives it back as it was until the user sets another one, so a
  // shortcut the user left alone is stored unchanged.
  void SetHotKey(const THotKeyDef& hotKey);
  THotKeyDef HotKey() const { return hotKey_; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  THotKeyDef hotKey_{};
};

}  // namespace kestrix
