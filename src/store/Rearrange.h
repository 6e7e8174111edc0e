#pragma once
// Reordering the ten clipboards of a bank by a key of each clipboard. A clipboard moves whole:
// its loaded slot, its header entry (name and lock) and its file.
#include <string>
#include <vector>

#include "store/Banks.h"

namespace kestrix {

using TClipKey = int (*)(const TClipSlot& slot);

// Keys of the three orders: size ascending, date and data type descending.
int SizeKey(const TClipSlot& slot);
int DateKey(const TClipSlot& slot);
int TypeKey(const TClipSlot& slot);

// Selection sort of the bank's clipboards: slots, header entries (names and locks) and files move
// together, and the bank file's header is written at once. A kill at any point leaves a record
// with which the next start undoes or finishes the whole rearrangement. Does nothing on a linked
// bank without the copying right.
//
// A clipboard file that an interrupted rearrangement of an earlier version left under a temporary
// name in the bank's folder is first put back into an empty clipboard of this bank. Returns the
// paths of those that found no empty clipboard (or are not readable clipboard files): they are
// kept, never removed.
std::vector<std::string> RearrangeClips(TBanks& banks, TBankItem& bank, TClipKey key,
                                        bool descending);

// How two clipboard files are exchanged: in one atomic step where the file system can, else
// through a temporary name of this process; `TemporaryName` forces the second way.
enum class TExchangeWay { Atomic, TemporaryName };

// Exchanges the files `a` and `b` of one folder (either may be missing: the other then just moves)
// without ever replacing a file that another process put there meanwhile. True when the exchange
// was made. A file that could not be put back where it belongs is left under its temporary name in
// the folder and its path added to `strays`.
bool ExchangeClipFiles(const std::string& a, const std::string& b, std::vector<std::string>& strays,
                       TExchangeWay way = TExchangeWay::Atomic);

}  // namespace kestrix
