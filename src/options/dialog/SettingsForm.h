#pragma once
// The settings dialog: the editors, the text viewer's font and the launcher's settings. It
// works on a copy of the options record, which replaces the live record only on Ok.
#include <QDialog>

#include <string>

#include "options/HistorySettings.h"
#include "options/Options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kestrix {

class IDialogs;
class IHelp;
class THotKeyEdit;

class TSettingsForm : public QDialog {
  Q_OBJECT

 public:
  TSettingsForm(const TOptionsRecord& options, IDialogs& dialogs, IHelp& help,
                QWidget* parent = nullptr);

  // The working copy: the live record as it was at creation and, after Ok, the controls'
  // values written into it.
  TOptionsRecord Working;
  // The same for the History bank's settings, which live in a file of their own.
  THistorySettings History;
  // Whether this session lets the launcher hear copies in the background; set before showing.
  bool HistoryAvailable = true;

  QTabWidget* PageControl1;
  QWidget *TabSheet1, *TabSheet2;
  QLineEdit *Edit1, *Edit2, *Edit3;
  QPushButton *Button4, *Button5, *Button6;
  QCheckBox *CheckBox1, *CheckBox2, *CheckBox3;
  QComboBox *ComboBox1, *ComboBox2;
  QLabel* Panel1;
  THotKeyEdit *HotKey1, *HotKey2, *HotKey3, *HotKey4, *HotKey5;
  QComboBox *ComboBox3, *ComboBox4;
  QCheckBox *CheckBox4, *CheckBox5, *CheckBox6, *CheckBox7;
  QComboBox* ComboBox5;
  QLabel* Label1;  // says that history is not available in this session
  QPushButton *Button1, *Button2, *Button3, *Button7;

  void FormShow();
  void UpdateSample();
  void Button1Click();  // Ok
  void Button3Click();  // Defaults
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void Button7Click();  // Help
  void CheckBox1Click();
  void CheckBox2Click();
  void CheckBox3Click();
  void ComboBox1Change();
  void ComboBox2Change();
  void ComboBox2Exit();
  void ComboBox3Exit();
  void ComboBox4Exit();
  void ComboBox5Exit();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void Browse(QLineEdit* edit);
  // Writes the controls into `Working`.
  void StoreControls();

  IDialogs& dialogs_;
  IHelp& help_;
  bool shown_ = false;
  // The texts FormShow put into the path boxes and the font list: a text still the same at Ok
  // keeps the stored bytes, tail and all.
  std::string shownPaths_[3];
  std::string shownFontName_;
};

// Runs the settings dialog modally on the live record, which changes only when the dialog
// closes with Ok. With `history`, its settings too (`historyAvailable`: see HistoryAvailable).
// True on Ok.
bool ShowSettings(TOptionsRecord& options, IDialogs& dialogs, IHelp& help,
                  THistorySettings* history = nullptr, bool historyAvailable = true);

}  // namespace kestrix
