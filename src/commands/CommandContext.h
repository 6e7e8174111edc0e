#pragma once
// What a command may touch: the host services, the bank list, the options record, the selected
// bank and clipboard, and the window's refresh calls. The families of commands work through it
// and never see the window's controls.
#include <QString>
#include <functional>
#include <string>

#include "options/Options.h"
#include "platform/Platform.h"
#include "store/BankFiles.h"
#include "store/Banks.h"
#include "store/CommandRules.h"

class QDialog;
class QWidget;

namespace kestrix {

class TFindBar;
class TForm1;

class TCommandContext {
 public:
  explicit TCommandContext(TForm1& window) : window_(window) {}

  TPlatform& Platform() const;
  const std::string& AppDir() const;
  TBanks& Banks() const;
  TOptionsRecord& Options() const;
  TBankItem* SelectedBank() const;
  int CurrentSlot() const;

  // --- The rules, for the commands' own guards ---
  TAllowedBankCommands AllowedBankCommands() const;
  TAllowedClipCommands AllowedClipCommands() const;
  TCaptureInProgress CaptureState() const;
  bool IsCapturing(const TBankItem* bank, int slot) const;

  // --- Refreshing what the window shows ---
  void FillGrid() const;
  void RefreshClip() const;
  void UpdateViewer() const;
  void SetStatus(const QString& text) const;
  void SetInfo(const QString& text) const;
  // The status text of work under way, without handling events meanwhile.
  void ShowProgress(const QString& text) const;
  void UpdateClipButtons() const;
  void UpdateLockColumn() const;
  void ShowClipName(int slot) const;
  void SelectClipRow(int slot) const;
  // The focus back on the grid, on clipboard `slot`'s row (-1: the current one).
  void FocusClip(int slot) const;
  void ApplyViewerFont() const;
  void ReloadViewer() const;
  void ForgetViewer() const;

  // --- The tree ---
  // Loads the bank file at `path` under `entry` into the list, adds its node (captioned with its
  // `FileName`, with the image of its kind) and selects it. Null when the file cannot be loaded.
  TBankItem* ListNewBank(const TBankListEntry& entry, const std::string& path) const;
  // Adds the node of a bank the list already holds at its end.
  void AddBankNode(const std::string& caption, int imageIndex) const;
  void SelectBankNode(int bankIndex) const;
  void SetSelectedBankCaption(const std::string& caption) const;
  void RemoveSelectedBank() const;

  // --- Views a command needs ---
  // The parent of the commands' dialogs.
  QWidget* DialogParent() const;
  // The find bar above the grid.
  TFindBar& FindBar() const;
  // While an external program runs, the window takes no input but still repaints.
  void SetWindowEnabled(bool enabled) const;
  void CloseWindow() const;
  // The user closed the window (while an editor was open, say).
  bool WindowClosed() const;
  // Shows a modal form of a command; unset: the form's own exec(). Tests answer in its place.
  std::function<int(QDialog&)> RunModal;

 private:
  TForm1& window_;
};

}  // namespace kestrix
