#pragma once
// The texts that describe a bank's properties: its kind, its login and password, its rights.
#include <string>

#include "store/BankFormat.h"

namespace kestrix {

// Indexed by `Kind`: "local", "network", "linked network".
inline constexpr const char* KindTexts[3] = {"local", "network", "linked network"};
// The kind's text; "" for a kind this program does not know.
std::string KindText(std::uint8_t kind);
// Directory as stored + Name + ".clb".
std::string BankFileNameText(const TBankHeader& header, const TBankListEntry& entry);
// The clear login and password of a protected bank, "n/a" when it is not protected. The header
// is read only: the clear text is made from a copy.
std::string LoginText(const TBankHeader& header);
std::string PasswordText(const TBankHeader& header);
// "n/a" for a local bank; else the granted rights joined by ", " in the order pasting, copying,
// modifying, or "no access granted".
std::string RightsText(std::uint8_t kind, std::uint8_t access);

}  // namespace kestrix
