#include "commands/SharedBankForm.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "commands/Outcome.h"
#include "platform/Dialogs.h"
#include "platform/Help.h"
#include "store/BankFiles.h"
#include "platform/linux/DialogFrame.h"

namespace kestrix {

TSharedBankForm::TSharedBankForm(IDialogs& dialogs, IHelp& help, QWidget* parent)
    : QDialog(parent, ModalDialogFlags()), dialogs_(dialogs), help_(help) {
  setObjectName("SharedBankForm");
  setWindowTitle("Create shared bank");
  auto* row = new QHBoxLayout(this);
  auto* fields = new QGridLayout();
  auto edit = [this](const char* name) {
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    box->setMaxLength(255);
    return box;
  };
  auto label = [this](const char* text, const char* name, QWidget* buddy) {
    auto* caption = new QLabel(text, this);
    caption->setObjectName(name);
    caption->setBuddy(buddy);
    return caption;
  };
  Edit1 = edit("Edit1");
  Edit2 = edit("Edit2");
  Edit2->setMaxLength(260);
  Button3 = new QPushButton("Browse...", this);
  Button3->setObjectName("Button3");
  fields->addWidget(label("Bank name:", "Label1", Edit1), 0, 0);
  fields->addWidget(Edit1, 0, 1, 1, 2);
  fields->addWidget(label("Folder:", "Label2", Edit2), 1, 0);
  fields->addWidget(Edit2, 1, 1);
  fields->addWidget(Button3, 1, 2);

  CheckBox1 = new QCheckBox("Protected", this);
  CheckBox1->setObjectName("CheckBox1");
  fields->addWidget(CheckBox1, 2, 0, 1, 3);
  Edit3 = edit("Edit3");
  Edit4 = edit("Edit4");
  Edit4->setEchoMode(QLineEdit::Password);
  Label3 = label("Login:", "Label3", Edit3);
  Label4 = label("Password:", "Label4", Edit4);
  fields->addWidget(Label3, 3, 0);
  fields->addWidget(Edit3, 3, 1, 1, 2);
  fields->addWidget(Label4, 4, 0);
  fields->addWidget(Edit4, 4, 1, 1, 2);

  auto* rights = new QGroupBox("Available for:", this);
  rights->setObjectName("GroupBox1");
  auto* rightsRow = new QHBoxLayout(rights);
  CheckBox2 = new QCheckBox("pasting", rights);
  CheckBox3 = new QCheckBox("copying", rights);
  CheckBox4 = new QCheckBox("modifying", rights);
  CheckBox2->setObjectName("CheckBox2");
  CheckBox3->setObjectName("CheckBox3");
  CheckBox4->setObjectName("CheckBox4");
  for (QCheckBox* box : {CheckBox2, CheckBox3, CheckBox4}) rightsRow->addWidget(box);
  fields->addWidget(rights, 5, 0, 1, 3);
  fields->setColumnStretch(1, 1);
  fields->setColumnMinimumWidth(1, 220);
  row->addLayout(fields, 1);

  auto* buttons = new QVBoxLayout();
  Button1 = new QPushButton("Ok", this);
  Button2 = new QPushButton("Cancel", this);
  Button4 = new QPushButton("Help", this);
  Button1->setObjectName("Button1");
  Button2->setObjectName("Button2");
  Button4->setObjectName("Button4");
  Button1->setDefault(true);
  for (QPushButton* button : {Button1, Button2, Button4}) buttons->addWidget(button);
  buttons->addStretch();
  row->addLayout(buttons);

  connect(Button1, &QPushButton::clicked, this, &TSharedBankForm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button4, &QPushButton::clicked, this, [this] { help_.ShowHelp(HelpContextBankInfo); });
  HelpOnF1(this, Button4);
  connect(Button3, &QPushButton::clicked, this, &TSharedBankForm::Button3Click);
  connect(CheckBox1, &QCheckBox::toggled, this, &TSharedBankForm::CheckBox1Click);
  CheckBox1Click();
  adjustSize();
  setFixedSize(size());
}

void TSharedBankForm::CheckBox1Click() {
  const bool on = CheckBox1->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(Label3), static_cast<QWidget*>(Edit3),
                     static_cast<QWidget*>(Label4), static_cast<QWidget*>(Edit4)}) {
    w->setEnabled(on);
  }
}

void TSharedBankForm::Button3Click() {
  std::string folder = Edit2->text().toStdString();
  if (dialogs_.SelectFolder(folder)) Edit2->setText(QString::fromStdString(folder));
}

void TSharedBankForm::Button1Click() {
  const std::string name = Edit1->text().toStdString();
  if (!IsValidBankName(name)) {
    ShowError(dialogs_, InvalidBankNameText);
    Edit1->setFocus();
    return;
  }
  std::string folder = Edit2->text().trimmed().toStdString();
  // A folder is named whole: a relative one would depend on where the program was started.
  if (folder.empty() || folder.front() != '/') {
    ShowError(dialogs_, CannotWriteFolderText(folder));
    Edit2->setFocus();
    return;
  }
  if (folder.back() != '/') folder += '/';
  TBankListEntry entry;
  if (TOutcome fits = MakeBankEntry(folder, name, bkNetwork, entry); !fits.Ok()) {
    ShowOutcome(dialogs_, fits);
    return;
  }
  TBankSecurity security;
  security.Protected = CheckBox1->isChecked();
  if (security.Protected) {
    security.Login = Edit3->text().toStdString();
    security.Password = Edit4->text().toStdString();
  }
  security.Access = (CheckBox2->isChecked() ? baPasting : 0) |
                    (CheckBox3->isChecked() ? baCopying : 0) |
                    (CheckBox4->isChecked() ? baModifying : 0);
  const TOutcome made = Record ? CreateListedBankFile(folder, name, security, false, entry, *Record)
                               : CreateBankFile(folder, name, security, false);
  if (!made.Ok()) {
    ShowOutcome(dialogs_, made);
    return;
  }
  Entry = entry;
  BankFile = folder + name + ".clb";
  accept();
}

}  // namespace kestrix
