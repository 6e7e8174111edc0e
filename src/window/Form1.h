#pragma once
// The main window: bank tree, clipboard grid, contents viewer, personal card, menus, tool bars
// and status bar. Command handlers that belong to the clipboard and bank commands live in
// src/commands/ as members of this class, one family per file.
#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "options/Options.h"
#include "options/OptionsWindow.h"
#include "platform/ClipboardViewer.h"
#include "base/MemoryBlock.h"
#include "platform/Platform.h"
#include "store/Banks.h"
#include "store/CommandRules.h"
#include "window/TextMemo.h"

class QAction;
class QDialog;
class QFileSystemWatcher;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestrix {

class TStringGrid;
class TBankTreeWidget;


// Images of the tree's image list.
enum TTreeImage { tiBanksRoot = 0, tiLocal, tiNetwork, tiLinked, tiStdClipboard, tiLockHeader,
                  tiUnlocked, tiLocked };

// Columns of the clipboard grid. The last two are hidden: the lock mark ("l" when the clipboard
// is locked), from which the lock column is drawn, and the clipboard's number.
enum TClipGridColumn { gcName = 0, gcLock, gcType, gcSize, gcDate, gcDescription, gcLockMark, gcNumber,
                       gcColumnCount };

// The four viewer pages, in the order of `ViewerCache`.
enum TViewerPage { vpText = 0, vpPicture = 1, vpHtml = 2, vpRtf = 3 };

class TForm1 : public QMainWindow, public IOptionsWindow {
  Q_OBJECT

 public:
  TForm1(TPlatform& platform, std::string appDir, QWidget* parent = nullptr);
  ~TForm1() override;

  // --- State ---
  TPlatform& Platform;
  const std::string AppDir;
  std::unique_ptr<TBanks> Banks;
  TOptionsRecord Options{};
  bool Filling = false;
  THandle ViewerCache[4];
  int ViewerLoads[4] = {};  // blocks each viewer page has loaded; lets tests see that nothing reloads
  bool SelectAllowed = true;
  QTextBrowser* Browser = nullptr;  // made the first time the HTML page is needed
  std::uint32_t LauncherMsg = 0;
  TViewerChain ViewerChain;
  int LastClickedRow = -1;  // the grid row of the last left click: a click on its lock image toggles it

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
  TStringGrid* ClipGrid;
  QTabWidget* Viewer;
  QWidget *TabSheet4, *TabSheet5, *TabSheet6, *TabSheet7;
  TTextMemo* Memo1;
  QWidget* ImagePanel;
  QLabel* Image1;
  QFrame* Panel3;
  QTextEdit* RichEdit1;
  QLabel* StatusPanel0;
  QLabel* StatusPanel1;
  QTimer* Timer1;
  QTreeWidgetItem* BanksRootNode;
  QTreeWidgetItem* StdClipboardNode;

  // Menus. Items of the pop-up menus are their own actions, enabled by their own handlers.
  QMenu *File1, *Banks1, *Clipboards1, *Help1;
  QAction *Exportbanks1, *Importbanks1, *Settings1, *Exit1;
  QAction *Createlocalbank1, *Createnetworkbank1, *Linktonetworkbank1, *Renamebank1,
      *Deletebank1, *Clearbank1, *Lockbank1, *Bankinformation1;
  QAction *Editcontents1, *Clearclipboard1, *Lockclipboard1, *Renameclipboard1,
      *Copytostandardclipboard1, *Pastefromstandardclipboard1;
  QMenu *Createnewclipboard1, *Rearrangeclipboards1;
  QAction *Astext1, *AsRTF1, *Aspicture1, *Bysize1, *Bydate1, *Bydatatype1;
  QAction *Kestrixhelp1, *Kestrixmanagerhelp1, *OrvendelHomePage1, *KestrixHomePage1, *About1;
  QMenu* PopupMenu1;
  QAction *Createlocalbank2, *Createnetworkbank2, *Linkbank2, *Renamebank2, *Deletebank2,
      *Clearbank2, *Lockbank2, *Bankinformation2;
  QMenu* PopupMenu2;
  QAction *Editwithdefaulteditor1, *Editcontents2, *Clearclipboard2, *Lockclipboard2,
      *Renameclipboard2, *Copytostandardclipboard2, *Pastefromstandardclipboard2;
  QMenu *Createnewclipboard2, *Rearrangeclipboards2;
  QMenu* PopupMenu3;
  QAction *Renamefield1, *Clearfield1;

  // --- Capture in the background (src/commands/CaptureCommands.cpp) ---
  struct TCaptureJob;
  std::shared_ptr<TCaptureJob> CaptureJob;  // the capture whose reading is under way, if any
  QTimer* CaptureTimer = nullptr;
  // Whether clipboard `slot` of `bank` is being captured: its commands wait until it is done.
  bool IsCapturing(const TBankItem* bank, int slot) const;
  // What a capture still reading means for the commands on the current clipboard.
  TCaptureInProgress CaptureState() const;
  // The clipboard commands that the current bank, clipboard and capture allow.
  TClipCommands AllowedClipCommands() const;
  TBankCommands AllowedBankCommands() const;
  void CaptureTick();
  void StoreCapture(IClipboard& clipboard, TBankItem& bank, int slot);

  // --- Clipboard files changed by other programs (src/window/ClipFolderWatch.cpp) ---
  QFileSystemWatcher* FolderWatcher = nullptr;
  std::map<std::string, TFileStamp> SeenClipFiles;  // clipboard files as the window last saw them
  void NoteClipFiles(const TBankItem& bank);
  void NoteLoadedClipFiles(const TBankItem& bank);
  void WatchBankFolder(const TBankItem& bank);
  void BankFolderChanged(const std::string& folder);

  // --- Services used by the commands ---
  void SetStatus(const QString& text);
  void SetInfo(const QString& text);
  TBankItem* SelectedBank() const;
  int CurrentSlot() const;
  void ClearGrid();
  void FillGrid();
  static QString FormatSize(std::uint32_t size);
  // Widens grid columns 0 to 4 to their header and the widest type, size and date in the grid's
  // fonts: the layout of a first start, before any was saved.
  void FitColumnsToFont();
  void RefreshClip();
  void UpdateBankButtons();
  void UpdateClipButtons();
  void DisableToolButtons();
  // The tool bar of the focused control, enabled by the current state: run after every change
  // of banks or clipboards.
  void RefreshToolButtons();
  bool IsStdClipboardSelected() const;
  bool IsBanksRootSelected() const;
  static QString TypeText(const TClipSlot& slot);
  // Rewrites column 6 (the lock mark) of every row and redraws the lock column.
  void UpdateLockColumn();

  // --- Viewer ---
  void UpdateViewer();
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
  void ApplyViewerFont();

  // --- Event handlers ---
  void TreeView1Change();
  void TreeView1Enter();
  void TreeView1Exit();
  void TreeView1KeyDown(QKeyEvent* event);
  void TreeView1DblClick();
  void PopupMenu1Popup();
  void ClipGridClick();
  void ClipGridEnter();
  void ClipGridExit();
  void ClipGridKeyDown(QKeyEvent* event);
  void ClipGridMouseDown(QMouseEvent* event);
  void ClipGridDblClick();
  bool ClipGridSelectCell(int col, int row);
  void ClipGridDrawCell(QPainter* painter, int col, int row, const QRect& rect);
  void PopupMenu2Popup();
  void Memo1Enter();
  void Memo1Exit();
  void RichEdit1Enter();
  void RichEdit1Exit();
  void Memo1KeyDown(QKeyEvent* event);
  void RichEdit1KeyDown(QKeyEvent* event);
  void Banks1Click();
  void Clipboards1Click();
  void CardGridDblClick();
  void Renamefield1Click();
  void Clearfield1Click();
  void RenameCardField(int row);
  void DrawClipboard();

  // --- Commands (src/commands/) ---
  void Exportbanks1Click();
  void Importbanks1Click();
  void Settings1Click();
  void Exit1Click();
  void TBNewLocalClick();
  void TBNewSharedClick();
  void TBNewLinkedClick();
  void RenameBank1Click();
  void TBDeleteBankClick();
  void TBClearBankClick();
  void Lockbank1Click();
  void Bankinformation1Click();
  void Editcontents1Click();
  void Editwithdefaulteditor1Click();
  void Clearclipboard1Click();
  void Lockclipboard1Click();
  void Renameclipboard1Click();
  void Copytostandardclipboard1Click();
  void Pastefromstandardclipboard1Click();
  void Astext1Click();
  void AsRTF1Click();
  void Aspicture1Click();
  void Bysize1Click();
  void Bydate1Click();
  void Bydatatype1Click();
  void Kestrixmanagerhelp1Click();  // "Kestrix &help"
  void Kestrixmanagerhelp2Click();  // "Kestrix &manager help"
  void Link1Click();                // "&Orvendel Home Page"
  void Link2Click();                // "&Kestrix Home Page"
  void About1Click();
  bool TreeView1DragOver(QObject* source, QTreeWidgetItem* target);
  void TreeView1DragDrop(QObject* source, QTreeWidgetItem* target);
  // Reorders the clipboards of the selected bank by a key of each slot.
  void RearrangeClips(int (*key)(const TClipSlot&), bool descending);
  void EditClipboard(bool useDefaultEditor);
  void CreateClipboardAs(std::uint8_t type);
  void RunEditCycle(const std::string& file, std::uint8_t type, bool useDefaultEditor, int slot,
                    TBankItem* bank);
  // 0 once the started program has ended, -1 when nothing could be started.
  int RunEditorAndWait(const std::string& file, const std::string& editor);
  // Shows the modal forms of the commands; empty: their own exec(). Tests answer in its place.
  std::function<int(QDialog&)> RunModal;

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
  void SetFilling(bool on) override;
  void AddBankNode(int bankIndex, const std::string& caption, int imageIndex) override;
  void SelectBankNode(int bankIndex) override;
  void SetCardContents(int field, const std::string& text) override;
  std::string CardContents(int field) const override;

  // The tree image list.
  static const QIcon& TreeImage(int index);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void CreateMenus();
  void CreateToolBars();
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormDestroy();
  bool shownOnce_ = false;
  bool closed_ = false;
};

// True when no modifier key and no mouse button is held: the keys that run commands need it.
bool NoModifiersOrButtons(const QKeyEvent* event);

}  // namespace kestrix
