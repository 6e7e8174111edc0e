#include "store/BankInfoText.h"

#include "store/BankFiles.h"
#include "base/FieldText.h"

namespace kestrix {

std::string KindText(std::uint8_t kind) { return kind < 3 ? KindTexts[kind] : ""; }

std::string BankFileNameText(const TBankHeader& header, const TBankListEntry& entry) {
  return DecodeStoredText(FieldText(entry.Directory) + FieldText(header.Name)) + ".clb";
}

std::string LoginText(const TBankHeader& header) {
  return header.Protected ? UnscrambledField(header.Login) : "n/a";
}

std::string PasswordText(const TBankHeader& header) {
  return header.Protected ? UnscrambledField(header.Password) : "n/a";
}

std::string RightsText(std::uint8_t kind, std::uint8_t access) {
  if (kind == bkLocal) return "n/a";
  std::string text;
  if (access & baPasting) text += "pasting, ";
  if (access & baCopying) text += "copying, ";
  if (access & baModifying) text += "modifying, ";
  if (text.empty()) return "no access granted";
  text.resize(text.size() - 2);
  return text;
}

}  // namespace kestrix
