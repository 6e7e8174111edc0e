#pragma once
// New clipboards and editing with external programs: the contents go to a temporary file in
// AppDir, a program edits it while the window waits, and the file comes back as the clipboard's
// only format.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/EditorChoiceForm.h"
#include "options/ManagerStore.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "window/CommandViews.h"

namespace kestrix {

class TEditCommands {
 public:
  struct TContext {
    TManagerStore& Store;
    IDialogs& Dialogs;
    IShell& Shell;
    const ISelection& Selection;
    IClipView& Clips;
    IWindowFrame& Frame;
    // Shows the editor choice; unset: the form's own exec(). Tests answer in its place.
    const TRunModal& RunModal;
  };
  explicit TEditCommands(const TContext& context) : context_(context) {}

  void Editcontents1Click();
  void Editwithdefaulteditor1Click();
  void Astext1Click();
  void AsRTF1Click();
  void Aspicture1Click();

  // An external editor is open and the window waits for it.
  bool EditorOpen() const { return editorOpen_; }

 private:
  void EditClipboard(bool useDefaultEditor);
  void CreateClipboardAs(std::uint8_t type);
  void RunEditCycle(const std::string& file, std::uint8_t type, bool useDefaultEditor, int slot,
                    TBankItem* bank);
  // 0 once the started program has ended, -1 when nothing could be started, 1 when the window
  // was closed before it ended.
  int RunEditorAndWait(const std::string& file, const std::string& editor);
  // Writes the file the editor opens; false, having said so, when it cannot be written.
  bool WriteEditFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

  TContext context_;
  bool editorOpen_ = false;
};

}  // namespace kestrix
