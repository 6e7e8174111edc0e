#include "commands/BankInfoForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Help.h"
#include "store/BankInfoText.h"
#include "store/Banks.h"
#include "base/FieldText.h"
#include "platform/linux/DialogFrame.h"

namespace kestrix {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

TBankInfoForm::TBankInfoForm(IHelp& help, QWidget* parent)
    : QDialog(parent, ModalDialogFlags()), help_(help) {
  setObjectName("BankInfoForm");
  setWindowTitle("Bank Information");
  auto* row = new QHBoxLayout(this);
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(12);
  grid->setColumnStretch(1, 1);
  const char* captions[] = {
      "Bank name: ", "Bank file name:", "Bank status:", "Login:", "Password:", "Available for:"};
  for (int i = 0; i < 6; ++i) {
    auto* caption = new QLabel(captions[i], this);
    caption->setObjectName(QString("Label%1").arg(i + 1));
    grid->addWidget(caption, i, 0);
  }
  auto value = [this, grid](int line, const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    grid->addWidget(label, line, 1);
    return label;
  };
  Label7 = new TElidedLabel(this);
  Label7->setObjectName("Label7");
  Label7->setTextFormat(Qt::PlainText);
  grid->addWidget(Label7, 0, 1);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setReadOnly(true);
  // On the button face, as a box that only shows.
  QPalette face = Edit1->palette();
  face.setColor(QPalette::Base, face.color(QPalette::Button));
  Edit1->setPalette(face);
  grid->addWidget(Edit1, 1, 1);
  Label8 = value(2, "Label8");
  Label9 = value(3, "Label9");
  Label10 = value(4, "Label10");
  Label11 = value(5, "Label11");
  row->addLayout(grid, 1);

  auto* buttons = new QVBoxLayout();
  Button1 = new QPushButton("Ok", this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);  // Enter; Esc closes a dialog as well
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  Button2 = new QPushButton("Help", this);
  Button2->setObjectName("Button2");
  connect(Button2, &QPushButton::clicked, this, &TBankInfoForm::Button2Click);
  HelpOnF1(this, Button2);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  buttons->addStretch();
  row->addLayout(buttons);
  setFixedSize(455, 150);
  Button1->setFocus();
}

void TBankInfoForm::FillBankInfo(const TBankItem& bank) {
  Label7->SetFullText(Q(DecodeStoredText(bank.Name())));
  Edit1->setText(Q(BankFileNameText(bank.Header, bank.Entry)));
  Edit1->setCursorPosition(0);
  Label8->setText(Q(KindText(bank.Entry.Kind)));
  Label9->setText(Q(LoginText(bank.Header)));
  Label10->setText(Q(PasswordText(bank.Header)));
  Label11->setText(Q(RightsText(bank.Entry.Kind, bank.Header.Access)));
}

void TBankInfoForm::ShowBankInfo(const TBankItem& bank) {
  FillBankInfo(bank);
  if (QWidget* owner = parentWidget()) {
    move(owner->geometry().center() - rect().center());
  }
  Button1->setFocus();
  exec();
}

void TBankInfoForm::Button2Click() { help_.ShowHelp(HelpContextBankInfo); }

}  // namespace kestrix
