#include "commands/LoginForm.h"
#include "platform/linux/DialogFrame.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace kestrix {

TLoginForm::TLoginForm(QWidget* parent) : QDialog(parent, ModalDialogFlags()) {
  setObjectName("LoginForm");
  setWindowTitle("Login to bank");
  auto* form = new QFormLayout(this);
  Edit1 = new QLineEdit(this);
  Edit2 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit2->setObjectName("Edit2");
  Edit1->setMaxLength(256);
  Edit2->setMaxLength(256);
  Edit2->setEchoMode(QLineEdit::Password);
  Edit1->setMinimumWidth(200);
  form->addRow("Login:", Edit1);
  form->addRow("Password:", Edit2);
  auto* buttons = new QHBoxLayout();
  Button1 = new QPushButton("Ok", this);
  Button2 = new QPushButton("Cancel", this);
  Button1->setObjectName("Button1");
  Button2->setObjectName("Button2");
  Button1->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  form->addRow(buttons);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  adjustSize();
  setFixedSize(size());
}

}  // namespace kestrix
