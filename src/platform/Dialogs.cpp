#include "platform/Dialogs.h"

namespace kestrix {

bool IDialogs::OpenFileDialog(TFileKind, const std::string&, std::string&) { return false; }
bool IDialogs::SaveFileDialog(TFileKind, const std::string&, std::string&) { return false; }
bool IDialogs::SelectFolder(std::string&) { return false; }
std::vector<std::string> IDialogs::ScreenFonts() { return {}; }

void ShowError(IDialogs& dialogs, const std::string& text) {
  dialogs.MessageBox(text, "Error", TMsgIcon::Error, TMsgButtons::Ok);
}

void ShowInformation(IDialogs& dialogs, const std::string& text) {
  dialogs.MessageBox(text, "Information", TMsgIcon::Information, TMsgButtons::Ok);
}

bool AskConfirmation(IDialogs& dialogs, const std::string& text) {
  return dialogs.MessageBox(text, "Confirmation", TMsgIcon::Question, TMsgButtons::YesNo) ==
         TMsgResult::Yes;
}

}  // namespace kestrix
