#include "commands/WindowComposer.h"

#include "archive/Leftovers.h"
#include "store/ClipWriteLock.h"

namespace kestrix {

namespace {
TCommandRule OnBank(bool TAllowedBankCommands::*answer) { return {answer, nullptr}; }
TCommandRule OnClip(bool TAllowedClipCommands::*answer) { return {nullptr, answer}; }

TManagerStore::TOpened Open(TManagerStore& store, TPlatform& platform) {
  return store.Open([&platform](const std::string& path) {
    std::string trashedAs;
    return platform.Shell.MoveToTrash(path, trashedAs);
  });
}
}  // namespace

TWindowComposer::TWindowComposer(TPlatform& platform, std::string appDir)
    : store_(std::move(appDir)),
      window_(std::make_unique<TForm1>(platform, store_, Open(store_, platform))),
      bank_({store_, platform.Dialogs, platform.Help, platform.Shell, *window_, *window_, *window_,
             window_.get()}),
      clipboard_({store_, platform.Dialogs, *window_, *window_}),
      capture_({store_, platform.Dialogs, platform.Clipboard, *window_, *window_, *window_}),
      edit_({store_, platform.Dialogs, platform.Shell, *window_, *window_, *window_, runModal_}),
      rearrange_({store_, platform.Dialogs, *window_, *window_, *window_}),
      archive_({store_, platform, platform.Dialogs, *window_, *window_}),
      fileHelp_({store_, platform.Help, platform.Shell, *window_}),
      settings_({store_, platform.Dialogs, platform.Help, *window_}),
      find_({store_, window_->FindBar(), *window_, *window_}) {
  window_->SetCaptureStatus(&capture_);
  window_->SetWorkUnderWay([this] {
    return TForm1::TWorkUnderWay{.Capture = capture_.Running(), .Editor = edit_.EditorOpen()};
  });
  window_->SetClipDropped(
      [this](TBankItem& target, bool move) { clipboard_.DropOnBank(target, move); });
  AddCommands();
  window_->UpdateActions();
  const std::optional<TFolderListing> local = store_.TakeStartListing();
  RemoveLeftovers(window_->Banks(), local ? &*local : nullptr);
  RemoveReleasedClipLocks();
}

TWindowComposer::~TWindowComposer() {
  // The window outlives the families: nothing it does while it closes may ask them.
  window_->SetCaptureStatus(nullptr);
  window_->SetWorkUnderWay({});
  window_->SetClipDropped({});
}

// The menus, item by item in their order. A new command is one method in its family and one
// line here.
void TWindowComposer::AddCommands() {
  using A = TAllowedBankCommands;
  using C = TAllowedClipCommands;
  const std::vector<TMenuId> file{miFile}, help{miHelp}, banks{miBanks, miBankPopup},
      clips{miClipboards, miClipPopup};
  TForm1& w = *window_;

  Add({"Exportbanks1", "&Export banks...", file}, archive_, &TArchiveCommands::Exportbanks1Click);
  Add({"Importbanks1", "&Import banks...", file}, archive_, &TArchiveCommands::Importbanks1Click);
  w.AddSeparator(miFile);
  Add({"Settings1", "&Settings...", file}, settings_, &TSettingsCommands::Settings1Click);
  w.AddSeparator(miFile);
  Add({"Exit1", "E&xit", file}, fileHelp_, &TFileHelpCommands::Exit1Click);

  Add({"Createlocalbank1", "Create local &bank...", banks, OnBank(&A::Create), "Createlocalbank2"},
      bank_, &TBankCommands::TBNewLocalClick);
  Add({"Createnetworkbank1", "Create &network bank...", banks, OnBank(&A::Create),
       "Createnetworkbank2"},
      bank_, &TBankCommands::TBNewSharedClick);
  Add({"Linktonetworkbank1", "&Link to network bank...", banks, OnBank(&A::Create), "Linkbank2",
       "&Link bank..."},
      bank_, &TBankCommands::TBNewLinkedClick);
  for (TMenuId menu : banks) w.AddSeparator(menu);
  Add({"Renamebank1", "&Rename bank...", banks, OnBank(&A::Rename), "Renamebank2", nullptr, true},
      bank_, &TBankCommands::RenameBank1Click);
  Add({"Deletebank1", "&Delete bank...", banks, OnBank(&A::Delete), "Deletebank2"}, bank_,
      &TBankCommands::TBDeleteBankClick);
  Add({"Clearbank1", "&Clear bank...", banks, OnBank(&A::Clear), "Clearbank2"}, bank_,
      &TBankCommands::TBClearBankClick);
  Add({"Lockbank1", "L&ock bank", banks, OnBank(&A::Lock), "Lockbank2", nullptr, false,
       "Unl&ock bank", &A::AllLocked},
      bank_, &TBankCommands::Lockbank1Click);
  for (TMenuId menu : banks) w.AddSeparator(menu);
  Add({"Bankinformation1", "Bank &information...", banks, OnBank(&A::Information),
       "Bankinformation2"},
      bank_, &TBankCommands::Bankinformation1Click);

  Add({"Editwithdefaulteditor1",
       "Edit with default editor",
       {miClipPopup},
       OnClip(&C::Edit),
       nullptr,
       nullptr,
       true},
      edit_, &TEditCommands::Editwithdefaulteditor1Click);
  Add({"Editcontents1", "&Edit contents...", clips, OnClip(&C::Edit), "Editcontents2"}, edit_,
      &TEditCommands::Editcontents1Click);
  Add({"Clearclipboard1", "C&lear clipboard", clips, OnClip(&C::Clear), "Clearclipboard2"},
      clipboard_, &TClipboardCommands::Clearclipboard1Click);
  Add({"Lockclipboard1", "L&ock clipboard", clips, OnClip(&C::Lock), "Lockclipboard2", nullptr,
       false, "Unl&ock clipboard", nullptr, &C::Locked},
      clipboard_, &TClipboardCommands::Lockclipboard1Click);
  Add({"Renameclipboard1", "&Rename clipboard...", clips, OnClip(&C::Rename), "Renameclipboard2"},
      clipboard_, &TClipboardCommands::Renameclipboard1Click);
  for (TMenuId menu : clips) w.AddSeparator(menu);
  Add({.Name = "Copytostandardclipboard1",
       .Caption = "&Copy to standard clipboard",
       .Menus = clips,
       .Rule = OnClip(&C::Copy),
       .Alias = "Copytostandardclipboard2",
       .GridShortcut = "Ctrl+C"},
      capture_, &TCaptureCommands::Copytostandardclipboard1Click);
  Add({.Name = "Pastefromstandardclipboard1",
       .Caption = "&Paste from standard clipboard",
       .Menus = clips,
       .Rule = OnClip(&C::Paste),
       .Alias = "Pastefromstandardclipboard2",
       .GridShortcut = "Ctrl+V"},
      capture_, &TCaptureCommands::Pastefromstandardclipboard1Click);
  Add({.Name = "Pasteasnewclipboard1",
       .Caption = "Paste as ne&w clipboard",
       .Menus = clips,
       .Rule = OnClip(&C::PasteNew),
       .GridShortcut = "Ctrl+Shift+V"},
      capture_, &TCaptureCommands::Pasteasnewclipboard1Click);
  for (TMenuId menu : clips) w.AddSeparator(menu);
  for (TMenuId menu : clips) w.AddSubmenu(menu, miCreateNew);
  Add({"Astext1", "as &text", {miCreateNew}}, edit_, &TEditCommands::Astext1Click);
  Add({"AsRTF1", "as &RTF", {miCreateNew}}, edit_, &TEditCommands::AsRTF1Click);
  Add({"Aspicture1", "as &picture", {miCreateNew}}, edit_, &TEditCommands::Aspicture1Click);
  for (TMenuId menu : clips) w.AddSubmenu(menu, miRearrange);
  Add({"Bysize1", "by &size", {miRearrange}}, rearrange_, &TRearrangeCommands::Bysize1Click);
  Add({"Bydate1", "by &date", {miRearrange}}, rearrange_, &TRearrangeCommands::Bydate1Click);
  Add({"Bydatatype1", "by data &type", {miRearrange}}, rearrange_,
      &TRearrangeCommands::Bydatatype1Click);
  w.AddSeparator(miClipboards);
  Add({.Name = "Find1", .Caption = "&Find...", .Menus = {miClipboards}, .WindowShortcut = "Ctrl+F"},
      find_, &TFindCommands::Find1Click);

  Add({"Kestrixhelp1", "Kestrix &help", help}, fileHelp_,
      &TFileHelpCommands::Kestrixmanagerhelp1Click);
  Add({.Name = "Kestrixmanagerhelp1",
       .Caption = "Kestrix &manager help",
       .Menus = help,
       .WindowShortcut = "F1"},
      fileHelp_, &TFileHelpCommands::Kestrixmanagerhelp2Click);
  w.AddSeparator(miHelp);
  Add({"OrvendelHomePage1", "&Orvendel Home Page", help}, fileHelp_,
      &TFileHelpCommands::Link1Click);
  Add({"KestrixHomePage1", "&Kestrix Home Page", help}, fileHelp_, &TFileHelpCommands::Link2Click);
  w.AddSeparator(miHelp);
  Add({"About1", "About...", help}, fileHelp_, &TFileHelpCommands::About1Click);
}

}  // namespace kestrix
