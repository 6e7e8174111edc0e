#pragma once
// "Create shared bank": the name, the folder, a login and password when protected, and the
// rights that banks linked to it get. Ok makes the bank file; the dialog stays open on a
// refusal.
#include <QDialog>
#include <string>

#include "store/BankFormat.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrix {

class IDialogs;
class IHelp;
class TIntentRecord;

class TSharedBankForm : public QDialog {
  Q_OBJECT
 public:
  TSharedBankForm(IDialogs& dialogs, IHelp& help, QWidget* parent = nullptr);

  QLineEdit* Edit1;      // bank name
  QLineEdit* Edit2;      // folder
  QPushButton* Button3;  // "Browse..."
  QCheckBox* CheckBox1;  // "Protected"
  QLabel *Label3, *Label4;
  QLineEdit* Edit3;                              // login
  QLineEdit* Edit4;                              // password
  QCheckBox *CheckBox2, *CheckBox3, *CheckBox4;  // pasting, copying, modifying
  QPushButton *Button1, *Button2, *Button4;      // "Ok", "Cancel", "Help"

  // After Ok: the entry of the bank made, and its bank file.
  TBankListEntry Entry{};
  std::string BankFile;
  // Where the creation is kept until the bank list is saved; none: not kept.
  TIntentRecord* Record = nullptr;

  void Button1Click();
  void Button3Click();
  void CheckBox1Click();

 private:
  IDialogs& dialogs_;
  IHelp& help_;
};

}  // namespace kestrix
