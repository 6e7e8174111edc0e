// The enabling rules of the bank and clipboard commands, by bank kind, access rights and the
// state of the current clipboard. Each row names the commands that must be allowed; every
// other one must not be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "store/CommandRules.h"

namespace kestrix {
namespace {

std::string Allowed(const TAllowedBankCommands& a) {
  std::string s;
  for (auto [on, name] : {std::pair{a.Create, "Create"},
                          {a.Rename, "Rename"},
                          {a.Delete, "Delete"},
                          {a.Clear, "Clear"},
                          {a.Lock, "Lock"},
                          {a.Information, "Information"},
                          {a.AllLocked, "AllLocked"}})
    if (on) s += s.empty() ? name : std::string(" ") + name;
  return s;
}

std::string Allowed(const TAllowedClipCommands& a) {
  std::string s;
  for (auto [on, name] : {std::pair{a.CreateNew, "CreateNew"},
                          {a.Edit, "Edit"},
                          {a.EditViewed, "EditViewed"},
                          {a.Clear, "Clear"},
                          {a.Rename, "Rename"},
                          {a.Lock, "Lock"},
                          {a.Copy, "Copy"},
                          {a.Paste, "Paste"},
                          {a.PasteNew, "PasteNew"},
                          {a.Rearrange, "Rearrange"},
                          {a.Locked, "Locked"}})
    if (on) s += s.empty() ? name : std::string(" ") + name;
  return s;
}

// A bank of `kind` with `access`; clipboard 3 holds contents of `type` (or nothing when
// `size` is 0), and is locked when asked, or all ten are.
struct TBankCase {
  std::uint8_t Kind, Access;
  bool AllLocked = false;
};
TBankItem MakeBank(std::uint8_t kind, std::uint8_t access, bool allLocked = false) {
  TBankItem bank;
  bank.Entry.Kind = kind;
  bank.Header.Access = access;
  if (allLocked)
    for (auto& clip : bank.Header.Clips) clip.Flags = cfLocked;
  return bank;
}

TEST(CommandRules, BankCommandsByNodeKindAndAccess) {
  constexpr std::uint8_t all = baPasting | baCopying | baModifying;
  struct TCase {
    const char* Node;
    bool Root, IsBank;
    TBankCase Bank;
    const char* Expected;
  } cases[] = {
      {"no node or standard clipboard", false, false, {}, ""},
      {"banks root", true, false, {}, "Create"},
      {"local", false, true, {bkLocal, 0}, "Create Rename Delete Clear Lock Information"},
      {"local, all locked",
       false,
       true,
       {bkLocal, 0, true},
       "Create Rename Delete Clear Lock Information AllLocked"},
      {"network: access counts only when linked",
       false,
       true,
       {bkNetwork, 0},
       "Create Delete Clear Lock Information"},
      {"linked, no rights", false, true, {bkLinked, baPasting}, "Create Delete Information"},
      {"linked, copying", false, true, {bkLinked, baCopying}, "Create Delete Clear Information"},
      {"linked, modifying", false, true, {bkLinked, baModifying}, "Create Delete Lock Information"},
      {"linked, all rights, all locked",
       false,
       true,
       {bkLinked, all, true},
       "Create Delete Clear Lock Information AllLocked"},
  };
  for (const auto& c : cases) {
    TBankItem bank = MakeBank(c.Bank.Kind, c.Bank.Access, c.Bank.AllLocked);
    EXPECT_EQ(Allowed(BankCommands(c.IsBank ? &bank : nullptr, c.Root)), c.Expected) << c.Node;
  }
  // A capture reading into the bank keeps it from being renamed, deleted or cleared.
  TBankItem filling = MakeBank(bkLocal, 0xFF, false);
  EXPECT_EQ(Allowed(BankCommands(&filling, false, true)), "Create Lock Information");
  // A bank with nine locked clipboards is not locked.
  TBankItem nine = MakeBank(bkLocal, 0, true);
  nine.Header.Clips[9].Flags = 0;
  EXPECT_FALSE(BankCommands(&nine, false).AllLocked);
}

TEST(CommandRules, ClipCommandsByBankAndCurrentClipboard) {
  constexpr int NoSlot = -1;
  struct TCase {
    const char* Name;
    TBankCase Bank;
    int Slot;  // NoSlot: no current clipboard
    std::uint8_t Type;
    std::int32_t Size;  // 0: a named clipboard without contents
    bool Locked;
    const char* Expected;
    bool Renames;  // MayRenameClip
    TCaptureInProgress Capture = {};
  } cases[] = {
      {"local, no current clipboard",
       {bkLocal, 0},
       NoSlot,
       ctText,
       0,
       false,
       "CreateNew EditViewed Paste PasteNew",
       false},
      {"local text",
       {bkLocal, 0},
       3,
       ctText,
       600,
       false,
       "CreateNew Edit EditViewed Clear Rename Lock Copy Paste PasteNew Rearrange",
       true},
      {"local picture, locked",
       {bkLocal, 0},
       3,
       ctGraphics,
       600,
       true,
       "CreateNew Edit EditViewed Clear Rename Lock Copy Paste PasteNew Rearrange Locked",
       true},
      {"local RTF in the last slot",
       {bkLocal, 0},
       9,
       ctRTF,
       600,
       false,
       "CreateNew Edit EditViewed Clear Rename Lock Copy Paste PasteNew Rearrange",
       true},
      {"local HTML is not editable",
       {bkLocal, 0},
       3,
       ctHTML,
       600,
       false,
       "CreateNew EditViewed Clear Rename Lock Copy Paste PasteNew Rearrange",
       true},
      {"local other data is not editable",
       {bkLocal, 0},
       3,
       ctData,
       600,
       false,
       "CreateNew EditViewed Clear Rename Lock Copy Paste PasteNew Rearrange",
       true},
      {"named, never filled: nothing to clear or copy",
       {bkLocal, 0},
       3,
       ctText,
       0,
       false,
       "CreateNew Edit EditViewed Rename Lock Paste PasteNew Rearrange",
       true},
      {"named and cleared",
       {bkLocal, 0},
       3,
       ctData,
       0,
       false,
       "CreateNew EditViewed Rename Lock Paste PasteNew Rearrange",
       true},
      {"network: rename offered, but the name is the owner's",
       {bkNetwork, 0},
       3,
       ctText,
       600,
       false,
       "CreateNew Edit EditViewed Clear Rename Lock Copy Paste PasteNew Rearrange",
       false},
      {"linked, pasting only", {bkLinked, baPasting}, 3, ctText, 600, false, "Copy", false},
      {"linked, copying",
       {bkLinked, baCopying},
       3,
       ctText,
       600,
       false,
       "CreateNew Edit EditViewed Clear Copy Paste PasteNew Rearrange",
       false},
      {"linked, copying, named without contents",
       {bkLinked, baCopying},
       3,
       ctData,
       0,
       false,
       "CreateNew EditViewed Paste PasteNew Rearrange",
       false},
      {"linked, modifying",
       {bkLinked, baModifying},
       3,
       ctText,
       600,
       true,
       "Rename Lock Copy Locked",
       false},
      {"linked without rights, no current clipboard",
       {bkLinked, 0},
       NoSlot,
       ctText,
       0,
       false,
       "",
       false},
      {"linked, copying, no current clipboard",
       {bkLinked, baCopying},
       NoSlot,
       ctText,
       0,
       false,
       "CreateNew EditViewed Paste PasteNew",
       false},
      // One capture at a time, and nothing else touches the clipboard it is filling.
      {"another clipboard being captured into",
       {bkLocal, 0},
       3,
       ctText,
       600,
       false,
       "CreateNew Edit EditViewed Clear Rename Lock Copy",
       true,
       {true, false}},
      {"this clipboard being captured into",
       {bkLocal, 0},
       3,
       ctText,
       600,
       false,
       "CreateNew EditViewed",
       false,
       {true, true}},
  };
  for (const auto& c : cases) {
    TBankItem bank = MakeBank(c.Bank.Kind, c.Bank.Access);
    if (c.Slot != NoSlot) {
      bank.Slots[c.Slot].ClipType = c.Type;
      bank.Slots[c.Slot].Size = c.Size;
      if (c.Locked) bank.Header.Clips[c.Slot].Flags = cfLocked;
    }
    EXPECT_EQ(Allowed(ClipCommands(&bank, c.Slot, c.Capture)), c.Expected) << c.Name;
    EXPECT_EQ(MayRenameClip(&bank, c.Slot, c.Capture), c.Renames) << c.Name;
  }
  // No bank: nothing at all, whatever the row.
  EXPECT_EQ(Allowed(ClipCommands(nullptr, 3)), "");
  EXPECT_FALSE(MayRenameClip(nullptr, 3));
  // A clipboard number out of range is no current clipboard.
  TBankItem bank = MakeBank(bkLocal, 0);
  EXPECT_EQ(Allowed(ClipCommands(&bank, MaxClips)), "CreateNew EditViewed Paste PasteNew");
  // Rearranging itself needs no current clipboard, only the copying right.
  TBankItem pasting = MakeBank(bkLinked, baPasting), copying = MakeBank(bkLinked, baCopying);
  EXPECT_TRUE(MayRearrange(&bank));
  EXPECT_TRUE(MayRearrange(&copying));
  EXPECT_FALSE(MayRearrange(&pasting));
  EXPECT_FALSE(MayRearrange(nullptr));
  EXPECT_FALSE(MayRearrange(&bank, {true, false})) << "a capture is writing";
}

// A new clipboard never takes one with contents, a locked one or one a capture is filling.
TEST(CommandRules, FirstFreeClipSkipsFilledLockedAndTakenClipboards) {
  const struct {
    const char* Name;
    std::vector<int> Filled, Locked, Taken;
    int Expected;
  } cases[] = {
      {"a bank just made", {}, {}, {}, 0},
      {"after the filled ones", {0, 1}, {}, {}, 2},
      {"a locked empty one is passed over", {0}, {1}, {}, 2},
      {"the one a capture fills is passed over", {}, {}, {0}, 1},
      {"a gap is filled first", {0, 2, 3}, {}, {}, 1},
      {"all busy", {0, 1, 2, 3, 4, 5, 6, 7, 8}, {9}, {}, -1},
  };
  for (const auto& c : cases) {
    TBankItem bank = MakeBank(bkLocal, 0);
    for (int slot : c.Filled) bank.Slots[slot].Size = 100;
    for (int slot : c.Locked) bank.Header.Clips[slot].Flags = cfLocked;
    auto taken = [&](int slot) {
      return std::find(c.Taken.begin(), c.Taken.end(), slot) != c.Taken.end();
    };
    EXPECT_EQ(FirstFreeClip(bank, taken), c.Expected) << c.Name;
  }
  // A named empty clipboard is free: it is reused and keeps its name.
  TBankItem named = MakeBank(bkLocal, 0);
  named.Slots[0].Size = 100;
  std::strcpy(named.Header.Clips[1].Name, "Notes");
  EXPECT_EQ(FirstFreeClip(named), 1);
}

// A clipboard row dropped on another bank: copied where a paste into that bank may make a new
// clipboard, moved only where the clipboard may also be cleared from its own bank.
TEST(CommandRules, ClipDropFollowsPasteIntoTheTargetAndClearOfTheSource) {
  const struct {
    const char* Name;
    std::uint8_t SourceKind, SourceAccess;
    bool Filled;
    std::uint8_t TargetKind, TargetAccess;
    TCaptureInProgress Capture;
    bool Copy, Move;
  } cases[] = {
      {"local to local", bkLocal, 0, true, bkLocal, 0, {}, true, true},
      {"an empty clipboard", bkLocal, 0, false, bkLocal, 0, {}, false, false},
      {"into a linked bank without copying",
       bkLocal,
       0,
       true,
       bkLinked,
       baPasting,
       {},
       false,
       false},
      {"into a linked bank with copying", bkLocal, 0, true, bkLinked, baCopying, {}, true, true},
      {"out of a linked bank without copying",
       bkLinked,
       baPasting,
       true,
       bkLocal,
       0,
       {},
       true,
       false},
      {"while a capture reads", bkLocal, 0, true, bkLocal, 0, {true, false}, false, false},
  };
  for (const auto& c : cases) {
    TBankItem source = MakeBank(c.SourceKind, c.SourceAccess);
    TBankItem target = MakeBank(c.TargetKind, c.TargetAccess);
    if (c.Filled) source.Slots[3].Size = 100;
    const TClipDrop drop = ClipDrop(&source, 3, &target, c.Capture);
    EXPECT_EQ(drop.Copy, c.Copy) << c.Name;
    EXPECT_EQ(drop.Move, c.Move) << c.Name;
  }
  TBankItem bank = MakeBank(bkLocal, 0), other = MakeBank(bkLocal, 0);
  bank.Slots[3].Size = 100;
  EXPECT_FALSE(ClipDrop(&bank, 3, &bank).Copy) << "onto its own bank";
  EXPECT_FALSE(ClipDrop(&bank, -1, &other).Copy) << "no current clipboard";
  EXPECT_FALSE(ClipDrop(nullptr, 3, &other).Copy) << "no bank selected";
  EXPECT_FALSE(ClipDrop(&bank, 3, nullptr).Copy) << "no bank under the pointer";
}

}  // namespace
}  // namespace kestrix
