#include "archive/dialog/ExportForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "archive/dialog/ProgressForm.h"
#include "platform/Help.h"
#include "store/BankFiles.h"
#include "store/Banks.h"
#include "base/FieldText.h"
#include "base/FileIo.h"
#include "platform/linux/DialogFrame.h"

namespace kestrix {

namespace {
constexpr int ImageLocal = 1;
constexpr int ImageShared = 2;
}  // namespace

TForm7::TForm7(TPlatform& platform, const TBanks& banks, const std::function<QIcon(int)>& treeImage,
               int selectedBank, QWidget* parent)
    : QDialog(parent, ModalDialogFlags()), platform_(platform), banks_(banks) {
  setObjectName("Form7");
  setWindowTitle("Banks export");
  auto* column = new QVBoxLayout(this);
  Label2 = new QLabel(
      "Select among the banks you would like to export. Only local and shared banks can be "
      "exported.",
      this);
  Label2->setObjectName("Label2");
  Label2->setWordWrap(true);
  column->addWidget(Label2);

  ListView1 = new QListWidget(this);
  ListView1->setObjectName("ListView1");
  ListView1->setViewMode(QListView::ListMode);
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setIconSize(QSize(16, 16));
  column->addWidget(ListView1, 1);
  for (int i = 0; i < banks.BankCount(); ++i) {
    const TBankListEntry& entry = banks.EntryAt(i);
    if (entry.Kind != bkLocal && entry.Kind != bkNetwork) continue;
    auto* item = new QListWidgetItem(
        QString::fromStdString(DecodeStoredText(FieldText(entry.FileName))), ListView1);
    item->setData(Qt::UserRole, i);
    item->setIcon(treeImage(entry.Kind == bkLocal ? ImageLocal : ImageShared));
    if (i == selectedBank) {
      item->setSelected(true);
      ListView1->setCurrentItem(item);
    }
  }

  auto* buttons = new QHBoxLayout();
  Button4 = new QPushButton("Select all", this);
  Button4->setObjectName("Button4");
  Button2 = new QPushButton("Export...", this);
  Button2->setObjectName("Button2");
  Button2->setDefault(true);
  Button3 = new QPushButton("Cancel", this);
  Button3->setObjectName("Button3");
  Button1 = new QPushButton("Help", this);
  Button1->setObjectName("Button1");
  buttons->addWidget(Button4);
  buttons->addStretch(1);
  for (QPushButton* button : {Button2, Button3, Button1}) buttons->addWidget(button);
  column->addLayout(buttons);
  connect(Button4, &QPushButton::clicked, this, &TForm7::Button4Click);
  connect(Button2, &QPushButton::clicked, this, &TForm7::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button1, &QPushButton::clicked, this, &TForm7::Button1Click);
  HelpOnF1(this, Button1);
  // Of one size, as the other dialogs: a window manager then draws no resize handle under the
  // buttons.
  setFixedSize(sizeHint().expandedTo(QSize(420, 340)));
}

TForm7::~TForm7() = default;

void TForm7::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Button2->setFocus();
}

void TForm7::Button4Click() { ListView1->selectAll(); }

void TForm7::Button1Click() { platform_.Help.ShowHelp(HelpContextExport); }

void TForm7::Button2Click() {
  if (ListView1->selectedItems().isEmpty()) {
    ShowInformation(platform_.Dialogs, "No banks selected");
    return;
  }
  if (!platform_.Dialogs.SaveFileDialog(TFileKind::Archive, SaveDialog1Filter, SaveDialog1FileName))
    return;
  SaveDialog1FileName = ArchiveTargetName(SaveDialog1FileName);
  const std::string& target = SaveDialog1FileName;
  // Saving over a bank by mistake would leave an archive where the bank was.
  if (IsBankOrClipFile(target)) {
    ShowError(platform_.Dialogs,
              "An archive cannot take the name of a bank or clipboard file: " + target);
    return;
  }
  if (FileExists(target) &&
      platform_.Dialogs.MessageBox("File " + target + " already exists. Overwrite?", "Confirmation",
                                   TMsgIcon::Question, TMsgButtons::OkCancel) != TMsgResult::Ok) {
    return;
  }

  // The worker gets the chosen banks in list order; the list is not touched while it runs.
  chosen_.clear();
  for (int row = 0; row < ListView1->count(); ++row) {
    const QListWidgetItem* item = ListView1->item(row);
    if (!item->isSelected()) continue;
    const int index = item->data(Qt::UserRole).toInt();
    if (index >= 0 && index < banks_.BankCount())
      chosen_.push_back(
          {banks_.BankDirectory(banks_.EntryAt(index)), FieldText(banks_.EntryAt(index).FileName)});
  }
  Progress.Done = 0;
  Progress.Total = 0;
  Progress.SetBank({});
  StopFlag = 0;
  Success = 0;
  bool cancelled;
  {
    auto task = std::make_shared<TTaskHandle>();
    TForm8 progress(
        StopFlag, [task] { (*task)->Cancel(); }, &Progress);
    *task = runner_.Run<bool>(
        [this](TTaskControl& control) {
          if (WriteArchive(control.CancelFlag())) Success = 1;
          return true;
        },
        [shown = QPointer<TForm8>(&progress)](TTaskOutcome<bool>) {
          if (shown) shown->WorkEnded();
        });
    // The dialog closes once the worker's end has arrived: the worker notices a cancel within
    // one item of the encoder or one file, and the window keeps painting meanwhile.
    progress.exec();
    cancelled = progress.Cancelled;
  }
  runner_.Join();  // should the dialog have ended before the worker
  if (Success == 1) {
    accept();
  } else if (!cancelled) {
    ShowError(platform_.Dialogs, "Cannot write the archive " + target);
  }
}

bool TForm7::WriteArchive(const std::atomic<bool>& cancel) {
  if (WorkerStarted) WorkerStarted();
  return kestrix::WriteArchive(
      chosen_, SaveDialog1FileName, StopFlag, [&cancel] { return cancel.load(); }, &Progress);
}

}  // namespace kestrix
