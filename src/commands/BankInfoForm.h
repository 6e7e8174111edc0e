#pragma once
// The bank information dialog: name, bank file, kind, login, password and rights of a bank.
// It changes nothing.
#include <QDialog>

#include "commands/ElidedLabel.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrix {

struct TBankItem;
class IHelp;

class TBankInfoForm : public QDialog {
  Q_OBJECT
 public:
  TBankInfoForm(IHelp& help, QWidget* parent = nullptr);

  // Fills the dialog from the bank and shows it modally; returns when the user closes it.
  void ShowBankInfo(const TBankItem& bank);
  // Only the filling, for showing without waiting.
  void FillBankInfo(const TBankItem& bank);

  TElidedLabel* Label7;  // name: a long one is cut, and shown whole as the tool tip
  QLineEdit* Edit1;      // bank file name
  QLabel* Label8;        // status
  QLabel* Label9;        // login
  QLabel* Label10;       // password
  QLabel* Label11;       // rights
  QPushButton* Button1;  // "Ok"
  QPushButton* Button2;  // "Help"

  void Button2Click();

 private:
  IHelp& help_;
};

}  // namespace kestrix
