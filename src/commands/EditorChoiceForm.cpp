#include "commands/EditorChoiceForm.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdlib>

#include "options/EditorOptions.h"
#include "platform/linux/LinuxShell.h"
#include "store/BankFormat.h"
#include "platform/linux/DialogFrame.h"

namespace kestrix {

namespace {

QIcon GenericProgramIcon(const QWidget& widget) {
  return QIcon::fromTheme(QStringLiteral("application-x-executable"),
                          widget.style()->standardIcon(QStyle::SP_FileIcon));
}

// An entry's Icon: a path to a picture, or a name in the icon theme.
QIcon EntryIcon(const std::string& icon, const QWidget& widget) {
  const QString name = QString::fromStdString(icon);
  if (name.startsWith('/') && QFileInfo(name).isFile()) return QIcon(name);
  if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  return GenericProgramIcon(widget);
}

}  // namespace

TForm6::TForm6(std::uint8_t dataType, IDialogs& dialogs,
               const std::vector<TEditorProgram>& programs, QWidget* parent)
    : QDialog(parent, ModalDialogFlags()), DataType(dataType), dialogs_(dialogs) {
  setObjectName("Form6");
  setWindowTitle("Edit file...");
  setFixedSize(380, 325);
  setModal(true);

  Label1 =
      new QLabel("Choose the program you want the clipboard contents to be edited with.", this);
  Label1->setWordWrap(true);
  Label3 = new QLabel("Click \"Default\" to use default editor.", this);
  Label2 = new QLabel(TypeLine(dataType), this);
  ListView1 = new QListWidget(this);
  ListView1->setObjectName("ListView1");
  ListView1->setViewMode(QListView::ListMode);
  ListView1->setFlow(QListView::TopToBottom);
  ListView1->setWrapping(true);
  ListView1->setResizeMode(QListView::Adjust);
  ListView1->setWordWrap(false);
  ListView1->setIconSize(QSize(16, 16));
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  CheckBox1 = new QCheckBox("Always use this program for this type of data", this);
  CheckBox2 = new QCheckBox("Use default editor when no program specified", this);
  Button1 = new QPushButton("Default", this);
  Button1->setToolTip("Edit clipboard contents with default program assigned to that type of data");
  Button2 = new QPushButton("Ok", this);
  Button2->setDefault(true);
  Button3 = new QPushButton("Cancel", this);
  Button4 = new QPushButton("Browse...", this);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addWidget(Button4);
  buttons->addStretch();
  buttons->addWidget(Button2);
  buttons->addWidget(Button3);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Label3);
  layout->addWidget(Label2);
  layout->addWidget(ListView1, 1);
  layout->addWidget(CheckBox1);
  layout->addWidget(CheckBox2);
  layout->addLayout(buttons);

  connect(ListView1, &QListWidget::itemSelectionChanged, this, &TForm6::ListView1SelectItem);
  connect(Button1, &QPushButton::clicked, this, &TForm6::Button1Click);
  connect(Button2, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(Button3, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(Button4, &QPushButton::clicked, this, &TForm6::Button4Click);

  Button2->setEnabled(false);
  for (const TEditorProgram& program : programs) {
    ProgramPaths.push_back(program.Command);
    AddProgramItem(QString::fromStdString(program.Caption), EntryIcon(program.Icon, *this),
                   static_cast<int>(ProgramPaths.size()) - 1);
  }
}

QString TForm6::TypeLine(std::uint8_t dataType) {
  switch (dataType) {
    case ctGraphics: return "The clipboard data is in the graphics format";
    case ctRTF: return "The clipboard data is in the Rich Text format";
    default: return "The clipboard data is in the text format";
  }
}

void TForm6::AddProgramItem(const QString& caption, const QIcon& icon, int index) {
  auto* item = new QListWidgetItem(icon, caption, ListView1);
  item->setData(Qt::UserRole, index);
}

void TForm6::ListView1SelectItem() {
  const QList<QListWidgetItem*> selected = ListView1->selectedItems();
  if (selected.isEmpty()) return;
  const int index = selected.front()->data(Qt::UserRole).toInt();
  if (index < 0 || index >= static_cast<int>(ProgramPaths.size())) return;
  Button2->setEnabled(true);
  ChosenProgram = ProgramPaths[index];
}

void TForm6::Button1Click() {
  ChosenProgram.clear();
  done(mrOk);
}

void TForm6::Button4Click() {
  std::string file;
  if (dialogs_.OpenFileDialog(TFileKind::Program, "Executables (*)|*", file) &&
      IsExecutableFile(file)) {
    // The editor field is split into words, so a path with blanks or quotes is quoted.
    ProgramPaths.push_back(QuoteCommandWord(file));
    AddProgramItem(QFileInfo(QString::fromStdString(file)).fileName(), SmallIconFor(file),
                   static_cast<int>(ProgramPaths.size()) - 1);
  }
  if (ListView1->count() == 0) return;
  QListWidgetItem* last = ListView1->item(ListView1->count() - 1);
  ListView1->setCurrentItem(last);
  last->setSelected(true);
  ListView1->scrollToItem(last);
}

void TForm6::reject() { done(mrCancel); }

void TForm6::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Button1->setFocus();
}

int ChooseEditor(TOptionsRecord& options, std::uint8_t dataType, std::string& editor,
                 IDialogs& dialogs, const TRunModal& runModal) {
  switch (DecideEditor(options, dataType, editor)) {
    case TEditorDecision::NotEditable: return mrCancel;
    case TEditorDecision::Settled: return mrOk;
    case TEditorDecision::Ask: break;
  }
  const char* path = std::getenv("PATH");
  TForm6 form(
      dataType, dialogs,
      FindEditorPrograms(EditorProgramFolders(), path ? path : "/usr/local/bin:/usr/bin:/bin"));
  const int result = runModal ? runModal(form) : form.exec();
  editor = form.ChosenProgram;
  if (result == mrOk) {
    StoreEditorChoice(options, dataType, editor, form.CheckBox1->isChecked(),
                      form.CheckBox2->isChecked());
  }
  return result;
}

}  // namespace kestrix
