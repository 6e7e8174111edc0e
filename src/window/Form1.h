#pragma once
// The main window: bank tree, clipboard grid, contents viewer, personal card, menus, tool bars
// and status bar. It lays out its controls, handles their events and keeps the tree and the grid
// in step with the bank list, which the store beside it holds. The commands are not its own: they
// are added to its menus as actions (AddCommand) and reach the window through the parts of it
// they are handed (window/CommandViews.h).
#include <QMainWindow>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/MemoryBlock.h"
#include "options/ManagerStore.h"
#include "options/Options.h"
#include "options/OptionsWindow.h"
#include "platform/ClipboardViewer.h"
#include "platform/Platform.h"
#include "store/Banks.h"
#include "store/CommandRules.h"
#include "window/CommandViews.h"
#include "window/ContentsLoader.h"

class QAction;
class QFileSystemWatcher;
class QFrame;
class QIcon;
class QLabel;
class QMenu;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;

namespace kestrix {

class TBankTreeWidget;
class TFindBar;
class TStringGrid;
class TTextMemo;

// Columns of the clipboard grid. The last two are hidden: the lock mark ("l" when the clipboard
// is locked), from which the lock column is drawn, and the clipboard's number.
enum TClipGridColumn {
  gcName = 0,
  gcLock,
  gcType,
  gcSize,
  gcDate,
  gcDescription,
  gcLockMark,
  gcNumber,
  gcColumnCount
};

// The four viewer pages, in the order of the viewer's cache.
enum TViewerPage { vpText = 0, vpPicture = 1, vpHtml = 2, vpRtf = 3 };

// The menus a command's item can be placed in: the menu bar's, the pop-ups of the tree and the
// grid, and the two submenus that both clipboard menus show.
enum TMenuId {
  miFile,
  miBanks,
  miClipboards,
  miHelp,
  miBankPopup,
  miClipPopup,
  miCreateNew,
  miRearrange,
  miMenuCount
};

// A command as its menus show it. `Name` is the action's object name; `Alias` another name it
// is known by (its twin item's in the described menus).
struct TCommandItem {
  const char* Name;
  const char* Caption;
  std::vector<TMenuId> Menus;
  TCommandRule Rule{};
  const char* Alias = nullptr;
  // Shown in the pop-up menus in place of `Caption`.
  const char* PopupCaption = nullptr;
  // The pop-up's default item, drawn bold there.
  bool PopupDefault = false;
  // The caption while the command would undo the state (a lock command that unlocks), and the
  // answer of the rules that says so.
  const char* UndoCaption = nullptr;
  bool TAllowedBankCommands::*BankUndo = nullptr;
  bool TAllowedClipCommands::*ClipUndo = nullptr;
  // A key that runs the command while the grid has the focus; the menus show it.
  const char* GridShortcut = nullptr;
  // A key that runs the command wherever the focus is in the window; the menus show it.
  const char* WindowShortcut = nullptr;
};

// Whether a capture is still reading the standard clipboard into a clipboard: the grid shows
// "Reading..." on its row, and the rules keep the commands off it.
class ICaptureStatus {
 public:
  virtual ~ICaptureStatus() = default;
  virtual bool Running() const = 0;
  virtual bool IsCapturing(const TBankItem* bank, int slot) const = 0;
};

// The eight images of the tree's image list.
const QIcon& TreeImage(int index);

class TForm1 : public QMainWindow,
               public IOptionsWindow,
               public ISelection,
               public IClipView,
               public IBankTree,
               public IStatusLine,
               public IWindowFrame {
  Q_OBJECT

 public:
  // `store` is open (`opened` is what its opening found) and outlives the window.
  TForm1(TPlatform& platform, TManagerStore& store, const TManagerStore::TOpened& opened,
         QWidget* parent = nullptr);
  ~TForm1() override;

  // --- The store's parts, the selection and the refresh calls ---
  TPlatform& Platform() const { return platform_; }
  const std::string& AppDir() const { return appDir_; }
  TBanks& Banks() const { return *banks_; }
  TOptionsRecord& Options() { return options_; }
  TBankItem* SelectedBank() const override;
  int CurrentSlot() const override;
  void FillGrid() override;
  void RefreshClip() override;
  void UpdateViewer();
  void SetStatus(const QString& text) override;
  void SetInfo(const QString& text);
  void UpdateClipButtons() override;
  // Rewrites column 6 (the lock mark) of every row and redraws the lock column.
  void UpdateLockColumn() override;
  // Shows clipboard `slot`'s name in its row.
  void ShowClipName(int slot) override;
  // Makes the row of clipboard `slot` current, when it has one.
  void SelectClipRow(int slot) override;
  // The keyboard focus back on the grid, on the row of clipboard `slot` (-1: the current row),
  // with the clipboard tool bar: after a command's dialog or an external editor.
  void FocusClip(int slot) override;
  void ApplyViewerFont() override;
  // The viewer loads its pages again: nothing it showed is taken as current any more.
  void ReloadViewer() override;
  // The viewer forgets what it showed (its pages load on the next change).
  void ForgetViewer() override;
  // The find bar above the grid, which the find command drives.
  TFindBar& FindBar() const { return *FindBar1; }

  // The tree: a bank new to the list gets its node; the selected bank's node is renamed, or
  // leaves the tree and the list together.
  void AddBankNode(const std::string& caption, int imageIndex) override;
  // A tree node for a bank, not yet in the tree.
  QTreeWidgetItem* MakeBankNode(const std::string& caption, int imageIndex);
  void SelectBankNode(int bankIndex) override;
  void SetSelectedBankCaption(const std::string& caption) override;
  void RemoveSelectedBank() override;

  // --- The rules ---
  TAllowedBankCommands AllowedBankCommands() const override;
  TAllowedClipCommands AllowedClipCommands() const override;
  TCaptureInProgress CaptureState() const override;
  bool IsCapturing(const TBankItem* bank, int slot) const override;
  bool CaptureRunning() const;
  void SetCaptureStatus(const ICaptureStatus* status) { captureStatus_ = status; }
  // Whether a capture is reading or an editor open: closing the window then asks first, in
  // words that name what would be cut short.
  struct TWorkUnderWay {
    bool Capture = false;
    bool Editor = false;
  };
  void SetWorkUnderWay(std::function<TWorkUnderWay()> underWay) {
    workUnderWay_ = std::move(underWay);
  }
  // What a clipboard row dropped on another bank's node does (move: Shift was held).
  void SetClipDropped(std::function<void(TBankItem& target, bool move)> dropped) {
    clipDropped_ = std::move(dropped);
  }
  // Closes without that question: a request to end the process closes at once.
  void CloseAtOnce();
  bool IsClosed() const { return closed_; }

  // --- IWindowFrame ---
  QWidget* DialogParent() override { return this; }
  void SetWindowEnabled(bool enabled) override { setEnabled(enabled); }
  void CloseWindow() override { close(); }
  bool WindowClosed() const override { return closed_; }

  // --- Commands ---
  // After each command and each drag in the tree: the headers of banks whose names or locks
  // changed, and "options.dat" when the bank list changed, are written now, so that a crash
  // later loses neither.
  void SaveChanges();
  // What the store tells of itself (banks it adopted, a file it kept aside), in the status bar.
  void ShowStoreNotice(const std::string& text);
  static constexpr int StoreNoticeMs = 30000;
  // Makes the one action of a command, places it in its menus and runs `run` when triggered.
  QAction* AddCommand(const TCommandItem& item, std::function<void()> run);
  void AddSeparator(TMenuId menu);
  void AddSubmenu(TMenuId into, TMenuId submenu);
  // The action of a command by its name or alias; null when there is none.
  QAction* Action(const QString& name) const;
  // Runs a command from a key or a tool button: its own guard decides.
  void RunCommand(const QString& name);
  // Enables every action from the rules and sets the captions that follow the state.
  void UpdateActions();

  // Blocks the viewer's pages have loaded, per page: lets tests see that nothing reloads.
  int ViewerLoads(int page) const { return viewerLoads_[page]; }

  // How much of a text the text page shows: a first part that it lays out in well under a second
  // however long the text and its lines are (a line costs the page far more than a character).
  // The rest is announced on the information panel.
  struct TTextPageLimit {
    std::size_t Bytes = std::size_t{1} << 20;
    std::size_t Lines = 16384;
  };
  // For tests: a part small enough that a test's text need not be large.
  void SetTextPageLimit(const TTextPageLimit& limit) { textPageLimit_ = limit; }

  static QString FormatSize(std::uint32_t size);

  // --- IOptionsWindow ---
  TWindowBounds Bounds() const override;
  void SetBounds(const TWindowBounds& bounds) override;
  int State() const override;
  void SetState(int state) override;
  int ScreenWidth() const override;
  int ScreenHeight() const override;
  int TreePanelWidth() const override;
  void SetTreePanelWidth(int width) override;
  int GridHeight() const override;
  void SetGridHeight(int height) override;
  int ColumnWidth(int column) const override;
  void SetColumnWidth(int column, int width) override;
  std::string CardContents(int field) const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TCommandEntry {
    QAction* Action;
    TCommandItem Item;
    std::function<void()> Run;
  };

  // --- Building ---
  void CreateControls();
  void CreateMenus();
  void CreateToolBars();
  void FormCreate(const TManagerStore::TOpened& opened);
  void FormShow();
  void FormClose();
  void FormDestroy();
  void ShowBankList(int bankToSelect);
  void SetPopupCaptions(QMenu* popup, bool shown);
  void TreeView1ContextPopup(const QPoint& pos);
  void ClipGridContextPopup(const QPoint& pos);

  // --- Tree (BankTree.cpp, BankTreeDrag.cpp) ---
  bool IsStdClipboardSelected() const;
  bool StdClipboardEmpty();
  bool IsBanksRootSelected() const;
  void TreeView1Change();
  void TreeView1Enter();
  void TreeView1Exit();
  void TreeView1KeyDown(QKeyEvent* event);
  void TreeView1DblClick();
  bool TreeView1DragOver(QObject* source, QTreeWidgetItem* target);
  void TreeView1DragDrop(QObject* source, QTreeWidgetItem* target, Qt::KeyboardModifiers modifiers);
  void UpdateBankButtons();
  void DisableToolButtons();
  // The tool bar of the focused control, enabled by the current state: run after every change
  // of banks or clipboards.
  void RefreshToolButtons();

  // --- Grid (ClipGridEvents.cpp) ---
  void ClearGrid();
  // Widens grid columns 0 to 4 to their header and the widest type, size and date in the grid's
  // fonts: the layout of a first start, before any was saved.
  void FitColumnsToFont();
  static QString TypeText(const TClipSlot& slot);
  void ClipGridClick();
  void ClipGridEnter();
  void ClipGridExit();
  void ClipGridKeyDown(QKeyEvent* event);
  void ClipGridMouseDown(QMouseEvent* event);
  void ClipGridDblClick();
  bool ClipGridSelectCell(int col, int row);
  void ClipGridDrawCell(QPainter* painter, int col, int row, const QRect& rect);
  void Memo1Enter();
  void Memo1Exit();
  void RichEdit1Enter();
  void RichEdit1Exit();
  void Memo1KeyDown(QKeyEvent* event);
  void RichEdit1KeyDown(QKeyEvent* event);

  // --- Viewer (Viewer.cpp) ---
  QWidget* Page(int page) const;
  int ActivePage() const;
  void SetPages(const bool present[4]);
  void ShowActivePage(const bool present[4]);
  void EnsureBrowser();
  void SetActivePage(int page);
  void ViewerChange();
  void ViewerChanging();
  void Timer1Timer();
  void ShowText(const THandle& block);
  void ShowPicture(const THandle& block);
  void ShowHtml(const THandle& block);
  void ShowRtf(const THandle& block);
  void ShowStdText();
  void ShowStdPicture();
  void ShowStdHtml();
  void ShowStdRtf();
  void WriteHtmlFile(const std::string& text);
  void DrawClipboard();
  // What the viewer shows of a clipboard of a bank: true with it at hand, false while it is read
  // on another thread (its row says so meanwhile).
  bool ContentsToShow(TBankItem& bank, int slot, TClipContents& contents);
  void ContentsLoaded(const TContentsLoader::TTarget& target, TBanks::TContentsRead read);
  bool IsLoadingContents(const TBankItem* bank, int slot) const;
  // The description column of a clipboard's row: what a capture or a reading under way says,
  // else the clipboard's description.
  QString DescriptionText(const TBankItem& bank, int slot) const;
  void RefreshRowDescription(int slot);
  // The most of a clipboard the viewer holds: about the contents cache's budget, and of its text
  // the part the text page shows.
  TContentsLimit ViewLimit() const;
  // Says on the information panel what of the shown contents is cut short.
  void ShowCutInfo(int page);

  // --- Clipboard files changed by other programs (ClipFolderWatch.cpp) ---
  void NoteClipFiles(const TBankItem& bank);
  void NoteLoadedClipFiles(const TBankItem& bank);
  void WatchBankFolder(const TBankItem& bank);
  void BankFolderChanged(const std::string& folder);
  // --- Banks other programs list (BankTree.cpp) ---
  void WatchOptionsFile();
  void FollowOptionsFile();
  // The bank the launcher keeps the history in shows with its own picture.
  void ShowHistoryIcon();

  // --- Personal card (PersonalCard.cpp) ---
  void CardGridDblClick();
  void Renamefield1Click();
  void Clearfield1Click();
  void RenameCardField(int row);

  // --- State ---
  TPlatform& platform_;
  TManagerStore& store_;
  // The store's parts, under the names the window's code knows them by.
  const std::string& appDir_;
  TBanks* const banks_;
  TOptionsRecord& options_;
  bool filling_ = false;
  THandle viewerCache_[4];
  TClipContents shown_;  // the contents of the selected clipboard the viewer's pages show
  TTextPageLimit textPageLimit_;
  // Bytes of the text page's text: shown, and in the whole text it is the first part of.
  std::uint32_t textShown_ = 0, textWhole_ = 0;
  TContentsLoader* loader_ = nullptr;
  int changedReads_ = 0;  // readings in a row that found their file changed under them
  // The last file that could not be read as a clipboard, as it was: not read again until it
  // changes.
  std::string unreadablePath_;
  TFileStamp unreadableStamp_;
  int viewerLoads_[4] = {};
  bool selectAllowed_ = true;
  QTextBrowser* browser_ = nullptr;  // made the first time the HTML page is needed
  std::uint32_t launcherMsg_ = 0;
  TViewerChain viewerChain_;
  int lastClickedRow_ =
      -1;  // the grid row of the last left click: a click on its lock image toggles it
  const ICaptureStatus* captureStatus_ = nullptr;
  std::function<TWorkUnderWay()> workUnderWay_;
  std::function<void(TBankItem&, bool)> clipDropped_;
  bool askBeforeClose_ = true;
  QFileSystemWatcher* folderWatcher_ = nullptr;
  std::map<std::string, TFileStamp> seenClipFiles_;  // clipboard files as the window last saw them
  std::vector<TCommandEntry> commands_;
  bool shownOnce_ = false;
  bool closed_ = false;

  // --- Controls ---
  QWidget* CoolBar1;
  QToolBar* ToolBar1;
  QToolBar* ToolBar2;
  QToolButton *TBNewLocal, *TBNewShared, *TBNewLinked, *TBDeleteBank, *TBClearBank, *TBLockBank;
  QToolButton *TBCopyClip, *TBPasteClip, *TBClearClip, *TBLockClip, *TBStartText, *TBRenameClip,
      *TBEditContents;
  QMenu* DropDown;
  QWidget* Panel1;
  QTabWidget* PageControl1;
  TBankTreeWidget* TreeView1;
  TStringGrid* CardGrid;
  QSplitter* Splitter1;
  QWidget* Panel2;
  QSplitter* Splitter2;
  TFindBar* FindBar1;
  TStringGrid* ClipGrid;
  QTabWidget* Viewer;
  QWidget *TabSheet4, *TabSheet5, *TabSheet6, *TabSheet7;
  TTextMemo* Memo1;
  QScrollArea* PictureScroll;
  QWidget* ImagePanel;
  QLabel* Image1;
  QFrame* Panel3;
  QTextEdit* RichEdit1;
  QLabel* StatusPanel0;
  QLabel* StatusPanel1;
  QTimer* Timer1;
  QTreeWidgetItem* BanksRootNode;
  QTreeWidgetItem* StdClipboardNode;
  QMenu* menus_[miMenuCount] = {};
  QMenu* PopupMenu3;
};

// True when no modifier key and no mouse button is held: the keys that run commands need it.
bool NoModifiersOrButtons(const QKeyEvent* event);

}  // namespace kestrix
