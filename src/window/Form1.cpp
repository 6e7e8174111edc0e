#include "window/Form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "base/FileIo.h"
#include "platform/Autostart.h"
#include "platform/Dialogs.h"
#include "window/BankTreeWidget.h"
#include "window/DisabledLook.h"
#include "window/FindBar.h"
#include "window/SplitEvenly.h"
#include "window/StringGrid.h"
#include "window/TextMemo.h"

namespace kestrix {

bool NoModifiersOrButtons(const QKeyEvent* event) {
  const auto modifiers =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  return modifiers == Qt::NoModifier && QApplication::mouseButtons() == Qt::NoButton;
}

TForm1::TForm1(TPlatform& platform, TManagerStore& store, const TManagerStore::TOpened& opened,
               QWidget* parent)
    : QMainWindow(parent),
      platform_(platform),
      store_(store),
      appDir_(store.AppDir()),
      banks_(&store.Banks()),
      options_(store.Options()),
      viewerChain_(platform.ClipboardWatcher, reinterpret_cast<TWindowId>(this)) {
  CreateControls();
  FormCreate(opened);
}

TForm1::~TForm1() {
  loader_->Cancel();
  FormDestroy();
}

// ---------------------------------------------------------------------------------------------
// Controls

namespace {
constexpr int ToolIconSide = 20;

// The icon drawn at exactly the tool bar's size: themes offer some images only smaller, and those
// would show smaller than the rest.
QIcon AtToolSize(const QIcon& icon) {
  const QSize side(ToolIconSide, ToolIconSide);
  QPixmap drawn = icon.pixmap(side);
  if (drawn.size() == side) return QIcon(drawn);
  const QPixmap scaled = drawn.scaled(side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPixmap exact(side);
  exact.fill(Qt::transparent);
  QPainter painter(&exact);
  painter.drawPixmap((ToolIconSide - scaled.width()) / 2, (ToolIconSide - scaled.height()) / 2,
                     scaled);
  return QIcon(exact);
}

constexpr char EditorStillOpenText[] =
    "An editor is still open. Close anyway? Changes saved after this are lost.";
constexpr char CaptureStillReadingText[] =
    "A paste is still reading the standard clipboard. Close anyway? The clipboard it fills stays "
    "as it was.";
constexpr char CaptureAndEditorText[] =
    "A paste is still reading the standard clipboard, and an editor is still open. Close anyway? "
    "The clipboard being pasted into stays as it was, and changes saved in the editor after this "
    "are lost.";
QToolButton* MakeToolButton(QToolBar* bar, const char* name, const QString& caption,
                            const QString& hint, QStyle::StandardPixmap image) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  button->setText(caption);
  button->setToolTip(hint);
  button->setIcon(WithGreyDisabledLook(AtToolSize(bar->style()->standardIcon(image))));
  button->setIconSize(QSize(ToolIconSide, ToolIconSide));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  // 70 x 40, or wider where the platform's font needs it for the caption.
  button->setFixedHeight(40);
  button->setMinimumWidth(70);
  bar->addWidget(button);
  return button;
}
}  // namespace

void TForm1::CreateToolBars() {
  CoolBar1 = new QWidget(this);
  CoolBar1->setObjectName("CoolBar1");
  CoolBar1->setFixedHeight(44);
  auto* bands = new QHBoxLayout(CoolBar1);
  bands->setContentsMargins(0, 0, 0, 0);

  ToolBar1 = new QToolBar(CoolBar1);
  ToolBar1->setObjectName("ToolBar1");
  TBNewLocal = MakeToolButton(ToolBar1, "TBNewLocal", "Local bank", "Create new local bank",
                              QStyle::SP_DriveHDIcon);
  TBNewShared = MakeToolButton(ToolBar1, "TBNewShared", "Shared bank", "Create new shared bank",
                               QStyle::SP_DriveNetIcon);
  TBNewLinked =
      MakeToolButton(ToolBar1, "TBNewLinked", "Link bank", "Link to bank", QStyle::SP_FileLinkIcon);
  ToolBar1->addSeparator();
  TBDeleteBank = MakeToolButton(ToolBar1, "TBDeleteBank", "Delete bank",
                                "Delete the currently selected bank", QStyle::SP_TrashIcon);
  ToolBar1->addSeparator();
  TBClearBank = MakeToolButton(ToolBar1, "TBClearBank", "Clear bank",
                               "Clear the contents of all clipboards in the bank",
                               QStyle::SP_DialogResetButton);
  TBLockBank = MakeToolButton(ToolBar1, "TBLockBank", "Lock/Unlock",
                              "Lock the clipboards of the bank", QStyle::SP_DialogApplyButton);

  ToolBar2 = new QToolBar(CoolBar1);
  ToolBar2->setObjectName("ToolBar2");
  TBCopyClip = MakeToolButton(ToolBar2, "TBCopyClip", "Copy", "Copy to standard clipboard",
                              QStyle::SP_ArrowUp);
  TBPasteClip = MakeToolButton(ToolBar2, "TBPasteClip", "Paste", "Paste from standard clipboard",
                               QStyle::SP_ArrowDown);
  ToolBar2->addSeparator();
  TBClearClip = MakeToolButton(ToolBar2, "TBClearClip", "Clear",
                               "Clear selected clipboard contents", QStyle::SP_DialogResetButton);
  TBLockClip = MakeToolButton(ToolBar2, "TBLockClip", "Lock/Unlock", "Lock selected clipboard",
                              QStyle::SP_DialogApplyButton);
  ToolBar2->addSeparator();
  TBStartText = MakeToolButton(ToolBar2, "TBStartText", "Create as", "Create new clipboard",
                               QStyle::SP_FileIcon);
  TBStartText->setPopupMode(QToolButton::InstantPopup);
  DropDown = new QMenu(TBStartText);
  DropDown->setObjectName("DropDown");
  for (auto [caption, command] :
       {std::pair{"text", "Astext1"}, {"RTF format", "AsRTF1"}, {"picture", "Aspicture1"}})
    connect(DropDown->addAction(caption), &QAction::triggered, this,
            [this, command] { RunCommand(command); });
  TBStartText->setMenu(DropDown);
  TBRenameClip = MakeToolButton(ToolBar2, "TBRenameClip", "Rename", "Rename selected clipboard",
                                QStyle::SP_FileDialogDetailedView);
  ToolBar2->addSeparator();
  TBEditContents = MakeToolButton(ToolBar2, "TBEditContents", "Edit contents",
                                  "Edit clipboard contents", QStyle::SP_FileDialogContentsView);
  ToolBar2->hide();

  bands->addWidget(ToolBar1);
  bands->addWidget(ToolBar2);
  bands->addStretch();

  // The tool buttons run the commands of the menus; they keep their own enabling.
  const std::pair<QToolButton*, const char*> commands[] = {
      {TBNewLocal, "Createlocalbank1"},
      {TBNewShared, "Createnetworkbank1"},
      {TBNewLinked, "Linktonetworkbank1"},
      {TBDeleteBank, "Deletebank1"},
      {TBClearBank, "Clearbank1"},
      {TBLockBank, "Lockbank1"},
      {TBCopyClip, "Copytostandardclipboard1"},
      {TBPasteClip, "Pastefromstandardclipboard1"},
      {TBClearClip, "Clearclipboard1"},
      {TBLockClip, "Lockclipboard1"},
      {TBRenameClip, "Renameclipboard1"},
      {TBEditContents, "Editcontents1"}};
  for (auto [button, command] : commands)
    connect(button, &QToolButton::clicked, this,
            [this, command = command] { RunCommand(command); });
}

void TForm1::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");
  auto named = [](QMenu* menu, const char* name) {
    menu->setObjectName(name);
    return menu;
  };
  // The commands fill the menus (AddCommand); the pop-ups of the tree and the grid open on the
  // rules' answers for the moment they open.
  menus_[miFile] = named(bar->addMenu("&File"), "File1");
  menus_[miBanks] = named(bar->addMenu("&Banks"), "Banks1");
  menus_[miClipboards] = named(bar->addMenu("&Clipboards"), "Clipboards1");
  menus_[miHelp] = named(bar->addMenu("&Help"), "Help1");
  menus_[miBankPopup] = named(new QMenu(this), "PopupMenu1");
  menus_[miClipPopup] = named(new QMenu(this), "PopupMenu2");
  // One submenu each, shown by both clipboard menus.
  menus_[miCreateNew] = named(new QMenu("Create &new clipboard", this), "Createnewclipboard1");
  menus_[miRearrange] = named(new QMenu("Re&arrange clipboards", this), "Rearrangeclipboards1");
  for (TMenuId id : {miBanks, miClipboards, miBankPopup, miClipPopup})
    connect(menus_[id], &QMenu::aboutToShow, this, &TForm1::UpdateActions);
  for (TMenuId id : {miBankPopup, miClipPopup}) {
    QMenu* popup = menus_[id];
    connect(popup, &QMenu::aboutToShow, this, [this, popup] { SetPopupCaptions(popup, true); });
    connect(popup, &QMenu::aboutToHide, this, [this, popup] { SetPopupCaptions(popup, false); });
  }

  PopupMenu3 = named(new QMenu(this), "PopupMenu3");
  QAction* renameField = PopupMenu3->addAction("&Rename field...");
  renameField->setObjectName("Renamefield1");
  connect(renameField, &QAction::triggered, this, &TForm1::Renamefield1Click);
  PopupMenu3->setDefaultAction(renameField);
  QAction* clearField = PopupMenu3->addAction("&Clear field");
  clearField->setObjectName("Clearfield1");
  connect(clearField, &QAction::triggered, this, &TForm1::Clearfield1Click);
}

void TForm1::CreateControls() {
  setWindowTitle("Kestrix PRO manager");
  resize(693, 490);
  CreateMenus();
  CreateToolBars();

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(CoolBar1);

  Splitter1 = new QSplitter(Qt::Horizontal, central);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(3);
  Splitter1->setChildrenCollapsible(false);
  column->addWidget(Splitter1, 1);

  Panel1 = new QWidget(Splitter1);
  Panel1->setObjectName("Panel1");
  auto* leftLayout = new QVBoxLayout(Panel1);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(Panel1);
  PageControl1->setObjectName("PageControl1");
  leftLayout->addWidget(PageControl1);

  TreeView1 = new TBankTreeWidget(PageControl1);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setIndentation(23);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
  PageControl1->addTab(TreeView1, "Banks");

  CardGrid = new TStringGrid(2, PageControl1);
  CardGrid->setObjectName("CardGrid");
  CardGrid->SetRowCount(21);
  CardGrid->SetColWidth(0, 94);
  CardGrid->SetColWidth(1, 147);
  CardGrid->horizontalHeader()->setStretchLastSection(true);
  CardGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
  CardGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  for (int row = 1; row < 21; ++row) {
    CardGrid->SetCell(0, row, "");
    CardGrid->SetCell(1, row, "");
    // Names are changed only through the rename command: the fixed column is not editable.
    CardGrid->item(row - 1, 0)->setFlags(Qt::ItemIsEnabled);
  }
  PageControl1->addTab(CardGrid, "Personal Card");

  Panel2 = new QWidget(Splitter1);
  Panel2->setObjectName("Panel2");
  auto* rightLayout = new QVBoxLayout(Panel2);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  FindBar1 = new TFindBar(Panel2);
  rightLayout->addWidget(FindBar1);
  Splitter2 = new QSplitter(Qt::Vertical, Panel2);
  Splitter2->setObjectName("Splitter2");
  Splitter2->setHandleWidth(3);
  Splitter2->setChildrenCollapsible(false);
  rightLayout->addWidget(Splitter2);

  ClipGrid = new TStringGrid(gcColumnCount, Splitter2);
  ClipGrid->setObjectName("ClipGrid");
  FindBar1->StepKeysAlsoOn(ClipGrid);
  ClipGrid->SetRowSelect();
  // A row dragged onto another bank's node in the tree is copied there (moved with Shift).
  ClipGrid->setDragEnabled(true);
  ClipGrid->setDragDropMode(QAbstractItemView::DragOnly);
  ClipGrid->setDefaultDropAction(Qt::CopyAction);
  ClipGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ClipGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  const int designWidths[gcColumnCount] = {95, 27, 58, 80, 56, 64, 64, 64};
  for (int c = 0; c < gcColumnCount; ++c) ClipGrid->SetColWidth(c, designWidths[c]);
  for (int c = gcDescription; c < gcColumnCount; ++c)
    ClipGrid->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
  ClipGrid->horizontalHeaderItem(1)->setIcon(TreeImage(tiLockHeader));
  ClipGrid->setColumnHidden(gcLockMark, true);
  ClipGrid->setColumnHidden(gcNumber, true);

  Viewer = new QTabWidget(Splitter2);
  Viewer->setObjectName("Viewer");
  Viewer->setUsesScrollButtons(false);
  TabSheet4 = new QWidget();
  TabSheet5 = new QWidget();
  TabSheet6 = new QWidget();
  TabSheet7 = new QWidget();
  Memo1 = new TTextMemo(TabSheet4);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  (new QVBoxLayout(TabSheet4))->addWidget(Memo1);
  // A picture taller than the page after fitting scrolls down instead of being cut.
  PictureScroll = new QScrollArea(TabSheet5);
  PictureScroll->setObjectName("PictureScroll");
  PictureScroll->setFrameShape(QFrame::NoFrame);
  PictureScroll->setWidgetResizable(true);
  PictureScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  (new QVBoxLayout(TabSheet5))->addWidget(PictureScroll);
  ImagePanel = new QWidget();
  ImagePanel->setObjectName("ImagePanel");
  PictureScroll->setWidget(ImagePanel);
  Image1 = new QLabel(ImagePanel);
  Image1->setObjectName("Image1");
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Panel3 = new QFrame(TabSheet6);
  Panel3->setObjectName("Panel3");
  Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  (new QVBoxLayout(TabSheet6))->addWidget(Panel3);
  new QVBoxLayout(Panel3);
  RichEdit1 = new QTextEdit(TabSheet7);
  RichEdit1->setObjectName("RichEdit1");
  RichEdit1->setReadOnly(true);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  (new QVBoxLayout(TabSheet7))->addWidget(RichEdit1);
  for (QWidget* page : {TabSheet4, TabSheet5, TabSheet6, TabSheet7})
    page->layout()->setContentsMargins(0, 0, 0, 0);
  Viewer->addTab(TabSheet4, "View as text");
  Viewer->addTab(TabSheet5, "View as picture");
  Viewer->addTab(TabSheet6, "View as HTML");
  Viewer->addTab(TabSheet7, "View as RTF");

  Splitter2->addWidget(ClipGrid);
  Splitter2->addWidget(Viewer);
  Splitter2->setSizes({112, 300});
  // New height goes to the grid and the viewer alike, so a tall window lists more clipboards.
  Splitter2->setStretchFactor(1, 1);
  new TSplitEvenly(Splitter2);
  Splitter1->addWidget(Panel1);
  Splitter1->addWidget(Panel2);
  Splitter1->setSizes({220, 470});
  Splitter1->setStretchFactor(1, 1);
  setCentralWidget(central);

  StatusPanel0 = new QLabel(this);
  StatusPanel0->setObjectName("StatusPanel0");
  StatusPanel1 = new QLabel(this);
  StatusPanel1->setObjectName("StatusPanel1");
  // Two panels the eye tells apart, the first wide enough for a picture's size.
  for (QLabel* panel : {StatusPanel0, StatusPanel1}) {
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setContentsMargins(2, 0, 2, 0);
  }
  StatusPanel0->setFixedWidth(
      std::max(100, StatusPanel0->fontMetrics().horizontalAdvance("Size: 4000x3000") +
                        2 * StatusPanel0->frameWidth() + 8));
  statusBar()->setObjectName("StatusBar1");
  statusBar()->setFixedHeight(19);
  statusBar()->addWidget(StatusPanel0);
  statusBar()->addWidget(StatusPanel1, 1);

  Timer1 = new QTimer(this);
  loader_ = new TContentsLoader(
      [this](const TContentsLoader::TTarget& target, TBanks::TContentsRead read) {
        ContentsLoaded(target, std::move(read));
      },
      this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(150);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

  BanksRootNode = new QTreeWidgetItem(TreeView1, QStringList("Kestrix banks"));
  BanksRootNode->setIcon(0, TreeImage(tiBanksRoot));
  StdClipboardNode = new QTreeWidgetItem(TreeView1, QStringList("Standard Clipboard"));
  StdClipboardNode->setIcon(0, TreeImage(tiStdClipboard));
  StdClipboardNode->setData(0, Qt::UserRole, int(tiStdClipboard));
  BanksRootNode->setData(0, Qt::UserRole, int(tiBanksRoot));

  // Wiring of the events.
  connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { TreeView1Change(); });
  connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1DblClick(); });
  TreeView1->DragOver = [this](QObject* source, QTreeWidgetItem* target) {
    return TreeView1DragOver(source, target);
  };
  TreeView1->DragDrop = [this](QObject* source, QTreeWidgetItem* target,
                               Qt::KeyboardModifiers modifiers) {
    TreeView1DragDrop(source, target, modifiers);
  };
  connect(TreeView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { TreeView1ContextPopup(pos); });
  ClipGrid->SelectCell = [this](int col, int row) { return ClipGridSelectCell(col, row); };
  ClipGrid->Click = [this] { ClipGridClick(); };
  ClipGrid->KeyDown = [this](QKeyEvent* e) { ClipGridKeyDown(e); };
  ClipGrid->MouseDown = [this](QMouseEvent* e) { ClipGridMouseDown(e); };
  ClipGrid->DblClick = [this] { ClipGridDblClick(); };
  ClipGrid->DrawCell = [this](QPainter* p, int c, int r, const QRect& rect) {
    ClipGridDrawCell(p, c, r, rect);
  };
  ClipGrid->Enter = [this] { ClipGridEnter(); };
  ClipGrid->Exit = [this] { ClipGridExit(); };
  connect(ClipGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ClipGridContextPopup(pos); });
  CardGrid->DblClick = [this] { CardGridDblClick(); };
  connect(CardGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu3->popup(CardGrid->viewport()->mapToGlobal(pos)); });
  connect(Viewer, &QTabWidget::currentChanged, this, [this] { ViewerChange(); });
  connect(Viewer->tabBar(), &QTabBar::tabBarClicked, this, [this] { ViewerChanging(); });
  for (QObject* watched : {static_cast<QObject*>(TreeView1), static_cast<QObject*>(Memo1),
                           static_cast<QObject*>(RichEdit1)}) {
    watched->installEventFilter(this);
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if ((type == QEvent::FocusIn || type == QEvent::FocusOut) &&
      MovesFocusInsideWindow(*static_cast<QFocusEvent*>(event))) {
    const bool in = type == QEvent::FocusIn;
    if (watched == TreeView1)
      in ? TreeView1Enter() : TreeView1Exit();
    else if (watched == Memo1)
      in ? Memo1Enter() : Memo1Exit();
    else if (watched == RichEdit1)
      in ? RichEdit1Enter() : RichEdit1Exit();
  } else if (type == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == TreeView1)
      TreeView1KeyDown(key);
    else if (watched == Memo1)
      Memo1KeyDown(key);
    else if (watched == RichEdit1)
      RichEdit1KeyDown(key);
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void TForm1::FormCreate(const TManagerStore::TOpened& opened) {
  launcherMsg_ = platform_.Launcher.RegisterMessage(LauncherMessageName);
  platform_.Launcher.PostBroadcast(launcherMsg_, lmStarted, ManagerTag);
  filling_ = false;
  for (auto& entry : viewerCache_) entry = THandle();
  selectAllowed_ = true;
  browser_ = nullptr;

  ClipGrid->SetCell(0, 0, " Clipboard");
  ClipGrid->SetCell(2, 0, " Type");
  ClipGrid->SetCell(3, 0, " Size");
  ClipGrid->SetCell(4, 0, " Date");
  ClipGrid->SetCell(5, 0, " Description");
  ClipGrid->SetCell(gcLockMark, 0, "");
  ClipGrid->SetCell(gcNumber, 0, "");
  ClipGrid->SetColWidth(5, 4096);

  if (opened.BankToSelect) ShowBankList(*opened.BankToSelect);
  WatchOptionsFile();
  for (const auto& error : opened.Errors) ShowError(platform_.Dialogs, error);
  ShowStoreNotice(opened.Status);
  ApplyViewerFont();
  RestoreWindowLayout(options_, *this);
  if (options_.WindowWidth == 0) FitColumnsToFont();

  CardGrid->SetCell(0, 0, " Field");
  CardGrid->SetCell(1, 0, " Contents");
  for (int field = 0; field < CardFieldCount; ++field) {
    CardGrid->SetCell(0, field + 1, QString::fromStdString(CardName(options_, field)));
    CardGrid->SetCell(1, field + 1, QString::fromStdString(CardContentsText(options_, field)));
  }
  BanksRootNode->setExpanded(true);
  viewerChain_.Join([this] { DrawClipboard(); });
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    FormShow();
  }
}

void TForm1::FormShow() { TreeView1->setFocus(); }

void TForm1::CloseAtOnce() {
  askBeforeClose_ = false;
  close();
}

void TForm1::closeEvent(QCloseEvent* event) {
  // An editor or a capture still at work would go on without the window: the user decides.
  if (askBeforeClose_ && !closed_ && workUnderWay_) {
    const TWorkUnderWay work = workUnderWay_();
    const char* question = work.Capture && work.Editor ? CaptureAndEditorText
                           : work.Capture              ? CaptureStillReadingText
                           : work.Editor               ? EditorStillOpenText
                                                       : nullptr;
    if (question && !AskConfirmation(platform_.Dialogs, question)) {
      event->ignore();
      return;
    }
  }
  FormClose();
  event->accept();
}

void TForm1::FormClose() {
  if (closed_) return;  // a second close request (a signal during the close) writes nothing twice
  closed_ = true;
  // Text still being typed into a card field belongs to the card that is saved.
  CardGrid->CommitEdit();
  if (auto error = SaveAutostart(options_); !error.empty()) ShowError(platform_.Dialogs, error);
  for (const auto& error : store_.Save(*this)) ShowError(platform_.Dialogs, error);
  platform_.Clipboard.KeepAfterExit();
}

void TForm1::FormDestroy() {
  if (!closed_) FormClose();
  viewerChain_.Leave();
  for (const char* name : {"tmp.htm", "tmp.txt", "tmp.bmp", "tmp.rtf"}) RemoveFile(appDir_ + name);
  platform_.Launcher.PostBroadcast(launcherMsg_, lmClosed, ManagerTag);
}

void TForm1::DrawClipboard() {
  if (IsStdClipboardSelected()) FillGrid();
}

// The text only: the event loop paints it. Handling events here would let any command run
// inside another one's status update.
void TForm1::SetStatus(const QString& text) { StatusPanel1->setText(text); }

void TForm1::SetInfo(const QString& text) { StatusPanel0->setText(text); }

// Over both panels for a while: the viewer's "Ready" would otherwise replace it at once.
void TForm1::ShowStoreNotice(const std::string& text) {
  if (!text.empty()) statusBar()->showMessage(QString::fromStdString(text), StoreNoticeMs);
}

// ---------------------------------------------------------------------------------------------
// Window geometry, as the options record keeps it

TWindowBounds TForm1::Bounds() const {
  const QRect frame = geometry();
  return {frame.left(), frame.top(), frame.width(), frame.height()};
}

void TForm1::SetBounds(const TWindowBounds& b) { setGeometry(b.Left, b.Top, b.Width, b.Height); }

int TForm1::State() const {
  if (windowState() & Qt::WindowMinimized) return 1;
  if (windowState() & Qt::WindowMaximized) return 2;
  return 0;
}

void TForm1::SetState(int state) {
  setWindowState(state == 2   ? Qt::WindowMaximized
                 : state == 1 ? Qt::WindowMinimized
                              : Qt::WindowNoState);
}

int TForm1::ScreenWidth() const { return screen() ? screen()->geometry().width() : 0; }
int TForm1::ScreenHeight() const { return screen() ? screen()->geometry().height() : 0; }

int TForm1::TreePanelWidth() const { return Splitter1->sizes().value(0, Panel1->width()); }

void TForm1::SetTreePanelWidth(int width) {
  const QList<int> sizes = Splitter1->sizes();
  const int total = std::max(sizes.value(0) + sizes.value(1), width + 1);
  Splitter1->setSizes({width, total - width});
}

int TForm1::GridHeight() const { return Splitter2->sizes().value(0, ClipGrid->height()); }

void TForm1::SetGridHeight(int height) {
  const QList<int> sizes = Splitter2->sizes();
  const int total = std::max(sizes.value(0) + sizes.value(1), height + 1);
  Splitter2->setSizes({height, total - height});
}

int TForm1::ColumnWidth(int column) const { return ClipGrid->ColWidth(column); }
void TForm1::SetColumnWidth(int column, int width) { ClipGrid->SetColWidth(column, width); }

}  // namespace kestrix
