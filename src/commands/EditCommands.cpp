// New clipboards and editing with external programs: the contents go to a temporary file in
// context_.Store.AppDir(), a program edits it while the window waits, and the file comes back as
// the clipboard's only format.
#include <cerrno>
#include <chrono>

#include "commands/EditorChoiceForm.h"
#include "options/EditorOptions.h"
#include "store/ClipEdit.h"
#include "store/ClipWriteLock.h"
#include "base/FileIo.h"
#include "platform/linux/ModalWait.h"
#include "commands/EditCommands.h"

namespace kestrix {

namespace {

// An editor that hands the file to a window it already has open ends at once, before the user
// has edited anything.
constexpr std::chrono::seconds HandOverTime{3};
constexpr char HandedOverText[] =
    "The editor has passed the file to a window that was already open. Click OK when you have "
    "saved the file there.";
constexpr char NotStartedText[] = "The editor could not be started.";

}  // namespace

bool TEditCommands::WriteEditFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (WriteFileAtomically(path, bytes.data(), bytes.size())) return true;
  // A full disk, say: the editor would open nothing, and the user would not know why.
  ShowError(context_.Dialogs, "Cannot write the file " + path + ": " + ErrorText(errno));
  return false;
}

void TEditCommands::Editcontents1Click() { EditClipboard(false); }

void TEditCommands::Editwithdefaulteditor1Click() { EditClipboard(true); }

void TEditCommands::Astext1Click() { CreateClipboardAs(ctText); }
void TEditCommands::AsRTF1Click() { CreateClipboardAs(ctRTF); }
void TEditCommands::Aspicture1Click() { CreateClipboardAs(ctGraphics); }

void TEditCommands::EditClipboard(bool useDefaultEditor) {
  TBankItem* bank = context_.Selection.SelectedBank();
  const int slot = context_.Selection.CurrentSlot();
  // The double-click and F4 come here as well as the menus: the same rights hold for all. A
  // clipboard that a capture is still filling is left to it.
  if (!context_.Selection.AllowedClipCommands().Edit) return;
  // Read first: a clipboard whose file changed since is read again, type included.
  const TClipContents contents = context_.Store.Banks().Contents(*bank, slot);
  const std::uint8_t type = bank->Slots[slot].ClipType;
  const std::string name = EditFileName(type);
  if (name.empty()) return;
  const std::string file = context_.Store.AppDir() + name;
  if (!WriteEditFile(file, EditFileContents(type, contents))) return;
  RunEditCycle(file, type, useDefaultEditor, slot, bank);
  if (context_.Frame.WindowClosed()) return;
  context_.Clips.ForgetViewer();
  // The row shows the new size, date and description at once.
  context_.Clips.FillGrid();
  context_.Clips.FocusClip(slot);
}

void TEditCommands::CreateClipboardAs(std::uint8_t type) {
  TBankItem* bank = context_.Selection.SelectedBank();
  if (!context_.Selection.AllowedClipCommands().CreateNew) return;
  // The clipboard a capture is filling is not free, though it is still empty.
  const int slot =
      FirstFreeClip(*bank, [&](int other) { return context_.Selection.IsCapturing(bank, other); });
  if (slot < 0) {
    ShowError(context_.Dialogs, "All clipboards are busy.");
    context_.Clips.FocusClip(-1);
    return;
  }
  // An empty slot may still carry a type; its name lives in the bank header and stays.
  bank->Slots[slot] = TClipSlot();
  const std::string file = context_.Store.AppDir() + EditFileName(type);
  if (!WriteEditFile(file, EditTemplate(type))) return;
  RunEditCycle(file, type, false, slot, bank);
  if (context_.Frame.WindowClosed()) return;
  context_.Clips.FillGrid();
  context_.Clips.FocusClip(slot);
}

void TEditCommands::RunEditCycle(const std::string& file, std::uint8_t type, bool useDefaultEditor,
                                 int slot, TBankItem* bank) {
  std::string editor;
  if (useDefaultEditor) {
    editor = ConfiguredEditor(context_.Store.Options(), type);
  } else if (ChooseEditor(context_.Store.Options(), type, editor, context_.Dialogs,
                          context_.RunModal) != mrOk) {
    return;
  }
  // Held until the edited file is imported: the launcher and kbank store nothing into this
  // clipboard meanwhile, and a clipboard one of them is writing is not edited.
  const TClipWriteLock lock(context_.Store.Banks().ClipFilePathByFileName(*bank, slot));
  if (!lock.Held()) {
    ShowError(context_.Dialogs, ClipBeingWrittenText(slot));
    return;
  }

  const TFileStamp before = StampOf(file);
  const bool otherInstance = context_.Shell.ProgramAlreadyRunning(editor, file);
  const auto started = std::chrono::steady_clock::now();
  const int ran = RunEditorAndWait(file, editor);
  if (ran > 0) return;  // the window was closed meanwhile: what the editor saves is not taken
  if (ran != 0) {
    // Nothing ran, so nothing was edited: importing the unchanged file would only drop the
    // clipboard's other formats.
    ShowError(context_.Dialogs, NotStartedText);
    return;
  }
  if (std::chrono::steady_clock::now() - started < HandOverTime && StampOf(file) == before) {
    if (otherInstance) {
      ShowInformation(context_.Dialogs, HandedOverText);
    } else if (bank->Slots[slot].Size != 0) {
      // The editor ended without handing the file on, and the clipboard already holds what the
      // file does: importing it would only drop the clipboard's other formats.
      return;
    }
  }

  const std::string clipFile = context_.Store.Banks().ClipFilePathByFileName(*bank, slot);
  for (;;) {
    // Other machines may write a shared bank's files too: the file is written under the bank's
    // lock, which they see. OK tries again, as after the other failures here.
    const TBankChangeLock shared(context_.Store.Banks(), *bank);
    if (!shared.Held()) {
      if (context_.Dialogs.MessageBox(shared.RefusalText(), "Error", TMsgIcon::Error,
                                      TMsgButtons::OkCancel) != TMsgResult::Ok)
        return;
      continue;
    }
    int writeError = 0;
    const TEditImportResult result =
        ImportEditedFile(file, type, clipFile, bank->Slots[slot], &writeError);
    if (result == TEditImportResult::Imported) break;
    if (result == TEditImportResult::WriteFailed) {
      ShowError(context_.Dialogs, ImportErrorText(result, clipFile, writeError));
      return;
    }
    if (context_.Dialogs.MessageBox(ImportErrorText(result, clipFile), "Error", TMsgIcon::Error,
                                    TMsgButtons::OkCancel) != TMsgResult::Ok) {
      return;
    }
  }
  context_.Clips.ReloadViewer();
}

int TEditCommands::RunEditorAndWait(const std::string& file, const std::string& editor) {
  std::unique_ptr<IProcess> process = editor.empty() ? context_.Shell.OpenDocument(file)
                                                     : context_.Shell.StartProgram(editor, file);
  if (!process) return -1;
  // Disabled, the window still repaints and hears of clipboard changes, but takes no input.
  context_.Frame.SetWindowEnabled(false);
  editorOpen_ = true;
  const bool ended = WaitModally([&process] { return process->WaitFor(0); },
                                 [this] { return context_.Frame.WindowClosed(); }, true);
  editorOpen_ = false;
  context_.Frame.SetWindowEnabled(true);
  return ended ? 0 : 1;
}

}  // namespace kestrix
