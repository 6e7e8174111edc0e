#pragma once
// Which bank and clipboard commands the current selection allows. The menus, the pop-up menus
// and the tool buttons are enabled from these answers, and every command asks the same question
// again before it acts, so what is offered and what runs never disagree.
#include <functional>

#include "store/Banks.h"

namespace kestrix {

// The bank commands for the selected tree node. `bank` is the selected bank, null for the banks
// root node, the standard clipboard node or no node at all; `rootSelected` tells the banks root
// node apart from the other two.
struct TAllowedBankCommands {
  bool Create = false;  // create a local or a network bank, link to a network bank
  bool Rename = false;  // local banks only: the files of others are not ours to rename
  bool Delete = false;
  bool Clear = false;
  bool Lock = false;
  bool Information = false;
  bool AllLocked = false;  // the lock command unlocks: every clipboard of the bank is locked
};
TAllowedBankCommands BankCommands(const TBankItem* bank, bool rootSelected,
                                  bool capturingIntoBank = false);

// A capture still reading the standard clipboard in the background. Only one runs at a time,
// and the clipboard it will fill is left alone until it is done.
struct TCaptureInProgress {
  bool Running = false;       // a capture is reading
  bool IntoThisClip = false;  // ... and will fill the current clipboard
};

// The clipboard commands for the selected bank (or null) and the current clipboard (or -1).
struct TAllowedClipCommands {
  bool CreateNew = false;   // a new clipboard in the bank: needs no current clipboard
  bool Edit = false;        // edit contents, and edit with the default editor
  bool EditViewed = false;  // edit contents from the text or RTF page of the viewer
  bool Clear = false;
  bool Rename = false;  // offered; only local banks take the new name (MayRenameClip)
  bool Lock = false;
  bool Copy = false;       // to the standard clipboard
  bool Paste = false;      // from the standard clipboard; into the first free one without a
                           // current clipboard
  bool PasteNew = false;   // from the standard clipboard into the first free clipboard
  bool Rearrange = false;  // offered with a current clipboard only; see MayRearrange
  bool Locked = false;     // the lock command unlocks
};
TAllowedClipCommands ClipCommands(const TBankItem* bank, int slot, TCaptureInProgress capture = {});

// The bank's clipboards may be reordered: the rearrange commands need no current clipboard, but
// no capture may be writing meanwhile.
bool MayRearrange(const TBankItem* bank, TCaptureInProgress capture = {});

// The rename command offered for the clipboard, in a bank whose clipboard names it may change:
// network and linked banks keep the names their owner gave.
bool MayRenameClip(const TBankItem* bank, int slot, TCaptureInProgress capture = {});

// The clipboard a new one goes into: the first that is empty, not locked and not `taken` (a
// capture is filling it); a named empty one keeps its name. -1 when there is none.
int FirstFreeClip(const TBankItem& bank, const std::function<bool(int slot)>& taken = {});

// A clipboard row dragged onto another bank's node: copied into that bank's first free
// clipboard where a paste into that bank may make one, moved (with Shift) where the clipboard
// may also be cleared.
struct TClipDrop {
  bool Copy = false;
  bool Move = false;
};
TClipDrop ClipDrop(const TBankItem* source, int slot, const TBankItem* target,
                   TCaptureInProgress capture = {});

// Which answer of the rules enables a command's menu item: one of the bank answers, one of the
// clipboard answers, or neither (always enabled; the command's own guard still decides).
struct TCommandRule {
  bool TAllowedBankCommands::*Bank = nullptr;
  bool TAllowedClipCommands::*Clip = nullptr;
};
bool IsAllowed(const TCommandRule& rule, const TAllowedBankCommands& bank,
               const TAllowedClipCommands& clip);

}  // namespace kestrix
