#pragma once
// Reordering the ten clipboards of a bank by a key of each clipboard. A clipboard moves whole:
// its loaded slot, its header entry (name and lock) and its file.
#include <string>

#include "store/Banks.h"

namespace kestrix {

using TClipKey = int (*)(const TClipSlot& slot);

// Keys of the three orders: size ascending, date and data type descending.
int SizeKey(const TClipSlot& slot);
int DateKey(const TClipSlot& slot);
int TypeKey(const TClipSlot& slot);

// Selection sort of the bank's clipboards; each exchange swaps slots, header entries and files
// (through `appDir` + "rename.tmp"). Marks the bank modified. Does nothing on a linked bank
// without the copying right.
void RearrangeClips(TBanks& banks, TBankItem& bank, TClipKey key, bool descending);

}  // namespace kestrix
