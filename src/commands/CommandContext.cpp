#include "commands/CommandContext.h"

#include "base/FieldText.h"
#include "window/Form1.h"

namespace kestrix {

TPlatform& TCommandContext::Platform() const { return window_.Platform(); }
const std::string& TCommandContext::AppDir() const { return window_.AppDir(); }
TBanks& TCommandContext::Banks() const { return window_.Banks(); }
TOptionsRecord& TCommandContext::Options() const { return window_.Options(); }
TBankItem* TCommandContext::SelectedBank() const { return window_.SelectedBank(); }
int TCommandContext::CurrentSlot() const { return window_.CurrentSlot(); }

TAllowedBankCommands TCommandContext::AllowedBankCommands() const {
  return window_.AllowedBankCommands();
}
TAllowedClipCommands TCommandContext::AllowedClipCommands() const {
  return window_.AllowedClipCommands();
}
TCaptureInProgress TCommandContext::CaptureState() const { return window_.CaptureState(); }
bool TCommandContext::IsCapturing(const TBankItem* bank, int slot) const {
  return window_.IsCapturing(bank, slot);
}

void TCommandContext::FillGrid() const { window_.FillGrid(); }
void TCommandContext::RefreshClip() const { window_.RefreshClip(); }
void TCommandContext::UpdateViewer() const { window_.UpdateViewer(); }
void TCommandContext::SetStatus(const QString& text) const { window_.SetStatus(text); }
void TCommandContext::SetInfo(const QString& text) const { window_.SetInfo(text); }
void TCommandContext::ShowProgress(const QString& text) const { window_.ShowProgress(text); }
void TCommandContext::UpdateClipButtons() const { window_.UpdateClipButtons(); }
void TCommandContext::UpdateLockColumn() const { window_.UpdateLockColumn(); }
void TCommandContext::ShowClipName(int slot) const { window_.ShowClipName(slot); }
void TCommandContext::SelectClipRow(int slot) const { window_.SelectClipRow(slot); }
void TCommandContext::FocusClip(int slot) const { window_.FocusClip(slot); }
void TCommandContext::ApplyViewerFont() const { window_.ApplyViewerFont(); }
void TCommandContext::ReloadViewer() const { window_.ReloadViewer(); }
void TCommandContext::ForgetViewer() const { window_.ForgetViewer(); }

TBankItem* TCommandContext::ListNewBank(const TBankListEntry& entry,
                                        const std::string& path) const {
  TBankItem* bank = Banks().LoadBank(entry, path);
  if (!bank) return nullptr;
  // Only this program makes new entries: the kind is one of the three.
  window_.AddBankNode(DecodeStoredText(bank->FileName()), tiLocal + entry.Kind);
  window_.SelectBankNode(Banks().IndexOf(bank));
  return bank;
}

void TCommandContext::AddBankNode(const std::string& caption, int imageIndex) const {
  window_.AddBankNode(caption, imageIndex);
}
void TCommandContext::SelectBankNode(int bankIndex) const { window_.SelectBankNode(bankIndex); }
void TCommandContext::SetSelectedBankCaption(const std::string& caption) const {
  window_.SetSelectedBankCaption(caption);
}
void TCommandContext::RemoveSelectedBank() const { window_.RemoveSelectedBank(); }

QWidget* TCommandContext::DialogParent() const { return &window_; }
TFindBar& TCommandContext::FindBar() const { return window_.FindBar(); }
void TCommandContext::SetWindowEnabled(bool enabled) const { window_.setEnabled(enabled); }
void TCommandContext::CloseWindow() const { window_.close(); }
bool TCommandContext::WindowClosed() const { return window_.IsClosed(); }

}  // namespace kestrix
