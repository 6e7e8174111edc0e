#include "options/dialog/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "options/dialog/HotKeyEdit.h"
#include "options/SettingsFields.h"
#include "options/dialog/ViewerFont.h"
#include "platform/Dialogs.h"
#include "platform/Help.h"
#include "base/FieldText.h"
#include "platform/linux/DialogFrame.h"

namespace kestrix {

namespace {

constexpr char DefaultFontName[] = "MS Sans Serif";
constexpr char PathTooLong[] = "The path is too long";

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }
std::string ToUtf8(const QString& text) { return text.toStdString(); }

QComboBox* NumberBox(QWidget* parent, const char* name, int first, int last, int step) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  for (int value = first; value <= last; value += step) box->addItem(QString::number(value));
  return box;
}

// A number field's value once its bounds were applied.
int FieldNumber(const QComboBox* box) {
  return static_cast<int>(std::clamp<std::int64_t>(
      WholeNumber(ToUtf8(box->currentText())).value_or(0), INT_MIN, INT_MAX));
}

void ApplyBounds(QComboBox* box, const TFieldBounds& bounds) {
  const QString text = FromUtf8(BoundedFieldText(ToUtf8(box->currentText()), bounds));
  if (text != box->currentText()) box->setEditText(text);
}

// A path box's text into its field: unchanged text keeps the stored bytes.
template <std::size_t N>
void StorePath(char (&field)[N], const QLineEdit* edit, const std::string& shown) {
  const std::string text = ToUtf8(edit->text());
  if (text != shown) SetFieldText(field, text);
}

}  // namespace

TSettingsForm::TSettingsForm(const TOptionsRecord& options, IDialogs& dialogs, IHelp& help,
                             QWidget* parent)
    : QDialog(parent, ModalDialogFlags()), Working(options), dialogs_(dialogs), help_(help) {
  CreateControls();
}

void TSettingsForm::CreateControls() {
  setObjectName("SettingsForm");
  setWindowTitle("Settings");

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");

  // --- General ---
  TabSheet1 = new QWidget();
  TabSheet1->setObjectName("TabSheet1");
  PageControl1->addTab(TabSheet1, "General");
  auto* general = new QGridLayout(TabSheet1);
  general->setVerticalSpacing(4);
  auto addEditor = [&](int row, const char* caption, const char* useDefault, QLineEdit*& edit,
                       QPushButton*& browse, QCheckBox*& check, int number) {
    auto* label = new QLabel(caption, TabSheet1);
    edit = new QLineEdit(TabSheet1);
    edit->setObjectName(QStringLiteral("Edit%1").arg(number));
    label->setBuddy(edit);
    browse = new QPushButton("...", TabSheet1);
    browse->setObjectName(QStringLiteral("Button%1").arg(number + 3));
    browse->setFixedWidth(28);
    check = new QCheckBox(useDefault, TabSheet1);
    check->setObjectName(QStringLiteral("CheckBox%1").arg(number));
    general->addWidget(label, row, 0);
    general->addWidget(edit, row, 1, 1, 3);
    general->addWidget(browse, row, 4);
    general->addWidget(check, row + 1, 1, 1, 3);
  };
  addEditor(0, "Text editor:", "Use default text editor", Edit1, Button4, CheckBox1, 1);
  addEditor(2, "Picture editor:", "Use default picture editor", Edit2, Button5, CheckBox2, 2);
  addEditor(4, "RTF editor:", "Use default RTF editor", Edit3, Button6, CheckBox3, 3);

  auto* fontLabel = new QLabel("Text viewer font:", TabSheet1);
  ComboBox1 = new QComboBox(TabSheet1);
  ComboBox1->setObjectName("ComboBox1");
  fontLabel->setBuddy(ComboBox1);
  auto* sizeLabel = new QLabel("Font size:", TabSheet1);
  ComboBox2 = NumberBox(TabSheet1, "ComboBox2", 8, 30, 1);
  ComboBox2->setFixedWidth(64);
  sizeLabel->setBuddy(ComboBox2);
  auto* sampleLabel = new QLabel("Sample:", TabSheet1);
  Panel1 = new QLabel("AaBbYyZz", TabSheet1);
  Panel1->setObjectName("Panel1");
  // A styled frame: a plain sunken panel draws its right and bottom edges in the window colour,
  // and looks cut off there.
  Panel1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setMinimumHeight(48);
  general->addWidget(fontLabel, 6, 0);
  general->addWidget(ComboBox1, 6, 1);
  general->addWidget(sizeLabel, 6, 2, Qt::AlignRight);
  general->addWidget(ComboBox2, 6, 3, 1, 2);
  general->addWidget(sampleLabel, 7, 0, Qt::AlignTop);
  general->addWidget(Panel1, 7, 1, 1, 4);
  general->setColumnStretch(1, 1);
  general->setRowStretch(8, 1);

  // --- Launcher ---
  TabSheet2 = new QWidget();
  TabSheet2->setObjectName("TabSheet2");
  PageControl1->addTab(TabSheet2, "Launcher");
  auto* launcher = new QGridLayout(TabSheet2);
  auto* shortcuts = new QGroupBox(" Shortcuts ", TabSheet2);
  shortcuts->setObjectName("GroupBox1");
  auto* shortcutRows = new QFormLayout(shortcuts);
  shortcutRows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  auto addHotKey = [&](const char* caption, THotKeyEdit*& edit, int number) {
    edit = new THotKeyEdit(shortcuts);
    edit->setObjectName(QStringLiteral("HotKey%1").arg(number));
    shortcutRows->addRow(caption, edit);
  };
  addHotKey("Paste:", HotKey1, 1);
  addHotKey("Copy:", HotKey2, 2);
  addHotKey("Copy empty:", HotKey3, 3);
  addHotKey("Personal card:", HotKey4, 4);
  addHotKey("Banks change:", HotKey5, 5);
  launcher->addWidget(shortcuts, 0, 0);

  auto* right = new QVBoxLayout();
  auto* lengthLabel = new QLabel("Clipboard description length:", TabSheet2);
  ComboBox3 = NumberBox(TabSheet2, "ComboBox3", 0, 250, 10);
  lengthLabel->setBuddy(ComboBox3);
  auto* countLabel = new QLabel("Number of clipboards to show in launcher:", TabSheet2);
  ComboBox4 = NumberBox(TabSheet2, "ComboBox4", 5, 10, 5);
  countLabel->setBuddy(ComboBox4);
  // Two lines rather than a column too wide for the shortcuts beside it.
  lengthLabel->setWordWrap(true);
  countLabel->setWordWrap(true);
  for (QComboBox* box : {ComboBox3, ComboBox4}) box->setFixedWidth(72);
  CheckBox4 = new QCheckBox("Autostart with the desktop session", TabSheet2);
  CheckBox4->setObjectName("CheckBox4");
  CheckBox5 = new QCheckBox("Use Ctrl+Alt+0..9 and Ctrl+Alt+Shift+0..9 shortcuts", TabSheet2);
  CheckBox5->setObjectName("CheckBox5");
  CheckBox6 = new QCheckBox("Notify when copying", TabSheet2);
  CheckBox6->setObjectName("CheckBox6");
  CheckBox7 = new QCheckBox("Keep the last ten copies in the bank History", TabSheet2);
  CheckBox7->setObjectName("CheckBox7");
  auto* limitLabel = new QLabel("Largest copy kept (MB):", TabSheet2);
  ComboBox5 = NumberBox(TabSheet2, "ComboBox5", 4, 64, 4);
  ComboBox5->setFixedWidth(72);
  limitLabel->setBuddy(ComboBox5);
  Label1 = new QLabel(
      "History is not available in this session: the desktop lets no program watch the "
      "clipboard in the background.",
      TabSheet2);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  right->addWidget(lengthLabel);
  right->addWidget(ComboBox3);
  right->addSpacing(4);
  right->addWidget(countLabel);
  right->addWidget(ComboBox4);
  right->addStretch(1);
  launcher->addLayout(right, 0, 1);
  // The check boxes below, across the page: their texts are too wide for one column.
  auto* checks = new QGridLayout();
  checks->addWidget(CheckBox4, 0, 0);
  checks->addWidget(CheckBox6, 0, 1);
  checks->addWidget(CheckBox5, 1, 0, 1, 2);
  auto* history = new QHBoxLayout();
  history->addWidget(CheckBox7);
  history->addStretch(1);
  history->addWidget(limitLabel);
  history->addWidget(ComboBox5);
  checks->addLayout(history, 2, 0, 1, 2);
  checks->addWidget(Label1, 3, 0, 1, 2);
  launcher->addLayout(checks, 1, 0, 1, 2);
  launcher->setColumnStretch(0, 3);
  launcher->setColumnStretch(1, 2);
  launcher->setColumnMinimumWidth(1, 200);

  // --- Buttons ---
  Button3 = new QPushButton("Defaults", this);
  Button3->setObjectName("Button3");
  Button7 = new QPushButton("Help", this);
  Button7->setObjectName("Button7");
  Button1 = new QPushButton("Ok", this);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton("Cancel", this);
  Button2->setObjectName("Button2");
  Button1->setDefault(true);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(Button3);
  buttons->addWidget(Button7);
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);

  auto* column = new QVBoxLayout(this);
  column->addWidget(PageControl1, 1);
  column->addLayout(buttons);
  // Of one size, and at least as large as its controls need with the desktop's font: a fixed
  // size of its own would cut the sample frame and the fields under a larger font.
  setFixedSize(sizeHint().expandedTo(QSize(524, 333)));

  connect(Button1, &QPushButton::clicked, this, &TSettingsForm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button3, &QPushButton::clicked, this, &TSettingsForm::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TSettingsForm::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &TSettingsForm::Button5Click);
  connect(Button6, &QPushButton::clicked, this, &TSettingsForm::Button6Click);
  connect(Button7, &QPushButton::clicked, this, &TSettingsForm::Button7Click);
  HelpOnF1(this, Button7);
  connect(CheckBox1, &QCheckBox::clicked, this, &TSettingsForm::CheckBox1Click);
  connect(CheckBox2, &QCheckBox::clicked, this, &TSettingsForm::CheckBox2Click);
  connect(CheckBox3, &QCheckBox::clicked, this, &TSettingsForm::CheckBox3Click);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TSettingsForm::ComboBox1Change);
  connect(ComboBox2, &QComboBox::editTextChanged, this, &TSettingsForm::ComboBox2Change);
  connect(CheckBox7, &QCheckBox::toggled, ComboBox5, &QWidget::setEnabled);
  for (QComboBox* box : {ComboBox2, ComboBox3, ComboBox4, ComboBox5}) {
    box->installEventFilter(this);
    box->lineEdit()->installEventFilter(this);
  }
}

bool TSettingsForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == ComboBox2 || watched == ComboBox2->lineEdit())
      ComboBox2Exit();
    else if (watched == ComboBox3 || watched == ComboBox3->lineEdit())
      ComboBox3Exit();
    else if (watched == ComboBox4 || watched == ComboBox4->lineEdit())
      ComboBox4Exit();
    else if (watched == ComboBox5 || watched == ComboBox5->lineEdit())
      ComboBox5Exit();
  }
  return QDialog::eventFilter(watched, event);
}

void TSettingsForm::showEvent(QShowEvent* event) {
  if (!shown_) {
    shown_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->geometry();
      move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    PageControl1->setCurrentIndex(0);
    FormShow();
  }
  QDialog::showEvent(event);
}

void TSettingsForm::FormShow() {
  shownPaths_[0] = DecodeStoredText(FieldText(Working.TextEditor));
  shownPaths_[1] = DecodeStoredText(FieldText(Working.PictureEditor));
  shownPaths_[2] = DecodeStoredText(FieldText(Working.RtfEditor));
  Edit1->setText(FromUtf8(shownPaths_[0]));
  Edit2->setText(FromUtf8(shownPaths_[1]));
  Edit3->setText(FromUtf8(shownPaths_[2]));
  CheckBox1->setChecked(Working.UseDefaultTextEditor != 0);
  CheckBox1Click();
  CheckBox2->setChecked(Working.UseDefaultPictureEditor != 0);
  CheckBox2Click();
  CheckBox3->setChecked(Working.UseDefaultRtfEditor != 0);
  CheckBox3Click();

  std::vector<std::string> fonts = dialogs_.ScreenFonts();
  std::sort(fonts.begin(), fonts.end());
  ComboBox1->clear();
  for (const std::string& font : fonts) ComboBox1->addItem(FromUtf8(font));
  shownFontName_ = ViewerFontName(Working);
  ComboBox1->setCurrentIndex(ComboBox1->findText(FromUtf8(shownFontName_), Qt::MatchExactly));
  // A stored family that is not installed here stays stored unless another is chosen; the box
  // says so, and which family the viewer shows instead, rather than standing empty.
  ComboBox1->setPlaceholderText(shownFontName_.empty()
                                    ? QString()
                                    : FromUtf8(shownFontName_) + " (not installed: " +
                                          ViewerFont(Working, fonts).family() + " is shown)");

  const int sizeItem =
      ComboBox2->findText(QString::number(Working.ViewerFontSize), Qt::MatchExactly);
  ComboBox2->setCurrentIndex(sizeItem >= 0 ? sizeItem : 0);
  ComboBox2->setEditText(ComboBox2->itemText(sizeItem >= 0 ? sizeItem : 0));

  HotKey1->SetHotKey(Working.PasteHotKey);
  HotKey2->SetHotKey(Working.CopyHotKey);
  HotKey3->SetHotKey(Working.CopyEmptyHotKey);
  HotKey4->SetHotKey(Working.CardHotKey);
  HotKey5->SetHotKey(Working.BankChangeHotKey);

  ComboBox3->setEditText(QString::number(Working.DescriptionLength));
  ComboBox4->setEditText(QString::number(Working.LauncherClipCount));

  CheckBox4->setChecked(Working.Autostart != 0);
  CheckBox5->setChecked(Working.DigitShortcuts != 0);
  CheckBox6->setChecked(Working.NotifyOnCopy != 0);
  CheckBox7->setChecked(History.Keep);
  ComboBox5->setEditText(QString::number(History.LimitMb));
  ComboBox5->setEnabled(History.Keep);
  // Where nothing may watch the clipboard in the background, the setting is kept for other
  // sessions but cannot be changed here.
  Label1->setVisible(!HistoryAvailable);
  CheckBox7->setEnabled(HistoryAvailable);
  if (!HistoryAvailable) ComboBox5->setEnabled(false);
  UpdateSample();
}

void TSettingsForm::UpdateSample() {
  const QString family = ComboBox1->currentText();
  // No installed family chosen (the stored one is not installed): the viewer shows the desktop's
  // fixed-width font at its own size, and so does the sample.
  if (family.isEmpty()) {
    Panel1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return;
  }
  QFont font = Panel1->font();
  font.setFamily(family);
  if (const std::optional<std::int64_t> height = WholeNumber(ToUtf8(ComboBox2->currentText()))) {
    font = FontWithCellHeight(
        font.family(), static_cast<int>(std::clamp<std::int64_t>(*height, INT_MIN, INT_MAX)));
  }
  Panel1->setFont(font);
}

void TSettingsForm::Button1Click() {
  ComboBox2Exit();
  ComboBox3Exit();
  ComboBox4Exit();
  ComboBox5Exit();
  // A path is refused rather than cut: a cut path names another program.
  for (QLineEdit* edit : {Edit1, Edit2, Edit3}) {
    if (ToUtf8(edit->text()).size() > sizeof Working.TextEditor - 1) {
      ShowError(dialogs_, PathTooLong);
      PageControl1->setCurrentWidget(TabSheet1);
      edit->setFocus();
      return;
    }
  }
  StoreControls();
  accept();
}

void TSettingsForm::StoreControls() {
  StorePath(Working.TextEditor, Edit1, shownPaths_[0]);
  StorePath(Working.PictureEditor, Edit2, shownPaths_[1]);
  StorePath(Working.RtfEditor, Edit3, shownPaths_[2]);
  Working.UseDefaultTextEditor = CheckBox1->isChecked() ? 1 : 0;
  Working.UseDefaultPictureEditor = CheckBox2->isChecked() ? 1 : 0;
  Working.UseDefaultRtfEditor = CheckBox3->isChecked() ? 1 : 0;

  const std::string fontName =
      ComboBox1->currentIndex() >= 0 ? ToUtf8(ComboBox1->currentText()) : "";
  if (fontName != shownFontName_) SetFieldText(Working.ViewerFontName, fontName);
  Working.ViewerFontSize = FieldNumber(ComboBox2);

  Working.PasteHotKey = HotKey1->HotKey();
  Working.CopyHotKey = HotKey2->HotKey();
  Working.CopyEmptyHotKey = HotKey3->HotKey();
  Working.CardHotKey = HotKey4->HotKey();
  Working.BankChangeHotKey = HotKey5->HotKey();

  Working.DescriptionLength = FieldNumber(ComboBox3);
  Working.LauncherClipCount = FieldNumber(ComboBox4);

  Working.Autostart = CheckBox4->isChecked() ? 1 : 0;
  Working.DigitShortcuts = CheckBox5->isChecked() ? 1 : 0;
  Working.NotifyOnCopy = CheckBox6->isChecked() ? 1 : 0;
  History.Keep = CheckBox7->isChecked();
  History.LimitMb = static_cast<std::uint32_t>(FieldNumber(ComboBox5));
}

void TSettingsForm::Button3Click() {
  if (!AskConfirmation(dialogs_, "Do you want to set all settings of this page to default values?"))
    return;
  if (PageControl1->currentWidget() == TabSheet1) {
    for (QLineEdit* edit : {Edit1, Edit2, Edit3}) edit->clear();
    for (QCheckBox* check : {CheckBox1, CheckBox2, CheckBox3}) check->setChecked(false);
    CheckBox1Click();
    CheckBox2Click();
    CheckBox3Click();
    ComboBox1->setCurrentIndex(ComboBox1->findText(DefaultFontName, Qt::MatchExactly));
    ComboBox2->setEditText("8");
  } else {
    const TLauncherHotKeys hotKeys = DefaultLauncherHotKeys();
    HotKey1->SetHotKey(hotKeys.Paste);
    HotKey2->SetHotKey(hotKeys.Copy);
    HotKey3->SetHotKey(hotKeys.CopyEmpty);
    HotKey4->SetHotKey(hotKeys.Card);
    HotKey5->SetHotKey(hotKeys.BankChange);
    ComboBox3->setEditText("60");
    ComboBox4->setEditText("10");
    for (QCheckBox* check : {CheckBox4, CheckBox5, CheckBox6}) check->setChecked(true);
    if (HistoryAvailable) CheckBox7->setChecked(true);
    ComboBox5->setEditText(QString::number(DefaultHistoryLimitMb));
  }
}

void TSettingsForm::Browse(QLineEdit* edit) {
  std::string fileName = ToUtf8(edit->text());
  if (dialogs_.OpenFileDialog(TFileKind::Program, "All files (*.*)|*.*", fileName))
    edit->setText(FromUtf8(fileName));
}

void TSettingsForm::Button4Click() { Browse(Edit1); }
void TSettingsForm::Button5Click() { Browse(Edit2); }
void TSettingsForm::Button6Click() { Browse(Edit3); }
void TSettingsForm::Button7Click() { help_.ShowHelp(HelpContextSettings); }

void TSettingsForm::CheckBox1Click() { Edit1->setEnabled(!CheckBox1->isChecked()); }
void TSettingsForm::CheckBox2Click() { Edit2->setEnabled(!CheckBox2->isChecked()); }
void TSettingsForm::CheckBox3Click() { Edit3->setEnabled(!CheckBox3->isChecked()); }

void TSettingsForm::ComboBox1Change() { UpdateSample(); }
void TSettingsForm::ComboBox2Change() { UpdateSample(); }

void TSettingsForm::ComboBox2Exit() {
  ApplyBounds(ComboBox2, FontSizeBounds);
  UpdateSample();
}
void TSettingsForm::ComboBox3Exit() { ApplyBounds(ComboBox3, DescriptionLengthBounds); }
void TSettingsForm::ComboBox4Exit() { ApplyBounds(ComboBox4, LauncherClipCountBounds); }
void TSettingsForm::ComboBox5Exit() { ApplyBounds(ComboBox5, HistoryLimitBounds); }

bool ShowSettings(TOptionsRecord& options, IDialogs& dialogs, IHelp& help,
                  THistorySettings* history, bool historyAvailable) {
  TSettingsForm form(options, dialogs, help);
  if (history) form.History = *history;
  form.HistoryAvailable = historyAvailable;
  if (form.exec() != QDialog::Accepted) return false;
  options = form.Working;
  if (history) *history = form.History;
  return true;
}

}  // namespace kestrix
