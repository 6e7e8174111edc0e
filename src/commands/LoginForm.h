#pragma once
// "Login to bank": the login and password of a protected bank, asked in one dialog.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kestrix {

class TLoginForm : public QDialog {
  Q_OBJECT
 public:
  explicit TLoginForm(QWidget* parent = nullptr);

  QLineEdit* Edit1;                // login
  QLineEdit* Edit2;                // password
  QPushButton *Button1, *Button2;  // "Ok", "Cancel"
};

}  // namespace kestrix
