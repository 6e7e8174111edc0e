#pragma once
// The editor choice dialog: which program edits a clipboard whose type has no editor set, and
// whether to keep that choice.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "options/Options.h"
#include "platform/Dialogs.h"
#include "platform/EditorPrograms.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace kestrix {

// Results of the modal forms, as the commands test them.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TForm6 : public QDialog {
  Q_OBJECT
 public:
  TForm6(std::uint8_t dataType, IDialogs& dialogs, const std::vector<TEditorProgram>& programs,
         QWidget* parent = nullptr);

  const std::uint8_t DataType;
  // The chosen program's command; empty means the desktop's default application.
  std::string ChosenProgram;
  // Entry i is the command of the list item whose data is i.
  std::vector<std::string> ProgramPaths;

  QLabel *Label1, *Label2, *Label3;
  QListWidget* ListView1;
  QPushButton *Button1, *Button2, *Button3, *Button4;
  QCheckBox *CheckBox1, *CheckBox2;

  void ListView1SelectItem();
  void Button1Click();  // "Default"
  void Button4Click();  // "Browse..."

  // The line that names the type being edited.
  static QString TypeLine(std::uint8_t dataType);

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void AddProgramItem(const QString& caption, const QIcon& icon, int index);
  IDialogs& dialogs_;
};

// Shows a modal form and gives its result; the window's tests answer in its place.
using TRunModal = std::function<int(QDialog&)>;

// The editor for a clipboard of `dataType`: settled by the options when they can (the use-default
// flag wins over a path), else asked through TForm6, whose choice is then kept in `options` as
// its boxes say. mrOk with `editor` set (empty: the default application), or mrCancel.
int ChooseEditor(TOptionsRecord& options, std::uint8_t dataType, std::string& editor,
                 IDialogs& dialogs, const TRunModal& runModal);

}  // namespace kestrix
