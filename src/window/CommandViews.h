#pragma once
// What the window offers the families of commands, in small parts: each family is handed only
// the parts it uses, and its tests hand it doubles in place of the window.
#include <QString>
#include <string>

#include "store/Banks.h"
#include "store/CommandRules.h"

class QWidget;

namespace kestrix {

// Images of the tree's image list.
enum TTreeImage {
  tiBanksRoot = 0,
  tiLocal,
  tiNetwork,
  tiLinked,
  tiStdClipboard,
  tiLockHeader,
  tiUnlocked,
  tiLocked,
  tiHistory  // the bank the launcher keeps the last copies in: a local bank with its own picture
};

// What the user has selected, and what the rules allow on it.
class ISelection {
 public:
  virtual TBankItem* SelectedBank() const = 0;
  // The current clipboard of the selected bank, -1 for none.
  virtual int CurrentSlot() const = 0;
  virtual TAllowedBankCommands AllowedBankCommands() const = 0;
  virtual TAllowedClipCommands AllowedClipCommands() const = 0;
  virtual TCaptureInProgress CaptureState() const = 0;
  virtual bool IsCapturing(const TBankItem* bank, int slot) const = 0;

 protected:
  ~ISelection() = default;
};

// The grid of the selected bank's clipboards and the viewer below it.
class IClipView {
 public:
  virtual void FillGrid() = 0;
  // The viewer, the tool buttons and the actions follow the current clipboard.
  virtual void RefreshClip() = 0;
  virtual void UpdateClipButtons() = 0;
  // Rewrites the lock marks of every row and redraws the lock column.
  virtual void UpdateLockColumn() = 0;
  virtual void ShowClipName(int slot) = 0;
  virtual void SelectClipRow(int slot) = 0;
  // The focus back on the grid, on clipboard `slot`'s row (-1: the current one).
  virtual void FocusClip(int slot) = 0;
  virtual void ApplyViewerFont() = 0;
  // The viewer loads its pages again: nothing it showed is taken as current any more.
  virtual void ReloadViewer() = 0;
  // The viewer forgets what it showed (its pages load on the next change).
  virtual void ForgetViewer() = 0;

 protected:
  ~IClipView() = default;
};

// The bank tree: a bank new to the list gets its node; the selected bank's node is renamed, or
// leaves the tree and the list together.
class IBankTree {
 public:
  virtual void AddBankNode(const std::string& caption, int imageIndex) = 0;
  virtual void SelectBankNode(int bankIndex) = 0;
  virtual void SetSelectedBankCaption(const std::string& caption) = 0;
  virtual void RemoveSelectedBank() = 0;

 protected:
  ~IBankTree() = default;
};

// The status bar's text of work under way.
class IStatusLine {
 public:
  // The text only: the event loop paints it.
  virtual void SetStatus(const QString& text) = 0;

 protected:
  ~IStatusLine() = default;
};

// The window as a whole.
class IWindowFrame {
 public:
  // The parent of the commands' dialogs.
  virtual QWidget* DialogParent() = 0;
  // While an external program runs, the window takes no input but still repaints.
  virtual void SetWindowEnabled(bool enabled) = 0;
  virtual void CloseWindow() = 0;
  // The user closed the window (while an editor was open, say).
  virtual bool WindowClosed() const = 0;

 protected:
  ~IWindowFrame() = default;
};

}  // namespace kestrix
