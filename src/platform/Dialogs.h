#pragma once
// Message boxes, the input box and file dialogs, as the program asks for them. The Qt
// implementation lives in platform/linux; tests use a scripted one.
#include <string>
#include <vector>

namespace kestrix {

enum class TMsgIcon { Error, Question, Information, Warning };
enum class TMsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class TMsgResult { Ok, Cancel, Yes, No };
// What a file dialog looks for; each kind starts in the folder last used for it.
enum class TFileKind { Archive, Bank, Program };

class IDialogs {
 public:
  virtual ~IDialogs() = default;

  // A message box without an owner window.
  virtual TMsgResult MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon,
                                TMsgButtons buttons) = 0;

  // The modal input box: caption, prompt, one field of at most 255 characters holding
  // `value` selected. Returns false on Cancel; `value` then stays as it was.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt,
                          std::string& value) = 0;

  // Open and save file dialogs. `filter` is given as pairs "Description|pattern" joined by
  // "|", e.g. "Executables (*.exe)|*.exe|All files (*.*)|*.*". `fileName` holds the proposed
  // name and receives the chosen path. False on Cancel; `fileName` then stays as it was.
  // Without a desktop (e.g. on the command line) they answer Cancel.
  virtual bool OpenFileDialog(TFileKind kind, const std::string& filter, std::string& fileName);
  virtual bool SaveFileDialog(TFileKind kind, const std::string& filter, std::string& fileName);
  // A folder chooser starting at `folder`, which receives the chosen folder. False on Cancel.
  virtual bool SelectFolder(std::string& folder);

  // Names of the installed screen fonts, sorted; none without a desktop.
  virtual std::vector<std::string> ScreenFonts();
};

// "Error" with the error icon and an Ok button: how every failure is reported.
void ShowError(IDialogs& dialogs, const std::string& text);
// "Information" with the information icon.
void ShowInformation(IDialogs& dialogs, const std::string& text);
// "Confirmation" with the question icon, Yes and No; true for Yes.
bool AskConfirmation(IDialogs& dialogs, const std::string& text);

}  // namespace kestrix
