// kbank lock / unlock / name: one clipboard's lock flag or name, written the way the manager
// writes a bank header: read again under the bank's locks, with only this change applied over
// what the file holds by then. So scripts on several machines may change one shared bank.
#include <cerrno>
#include <functional>
#include <string>

#include "cli/BankPath.h"
#include "cli/Commands.h"
#include "platform/ClipTransfer.h"
#include "store/Banks.h"

namespace kestrix::cli {

namespace {

int ChangeClip(const Args& args, const std::string& usage,
               const std::function<void(TBanks&, TBankItem&, int)>& change) {
  const std::size_t count = usage.find("TEXT") == std::string::npos ? 2 : 3;
  if (args.size() != count) return Fail("usage: kbank " + usage);
  const std::string& path = args[0];
  const std::string& number = args[1];
  if (number.size() != 1 || number[0] < '0' || number[0] > '9')
    return Fail("the clipboard number must be 0 to 9, not \"" + number + "\"");
  TBanks banks("./");
  TBankItem* bank = LoadBankFile(banks, path);
  if (!bank) return Fail(path + " is not a bank file or cannot be read");
  change(banks, *bank, number[0] - '0');
  std::string refusal;
  if (!banks.SaveBankHeader(*bank, &refusal))
    return Fail(refusal.empty() ? WithReason("cannot write " + path, errno) : refusal);
  return 0;
}

}  // namespace

int RunLock(const Args& args) {
  return ChangeClip(args, "lock BANKFILE N", [](TBanks& banks, TBankItem& bank, int number) {
    banks.SetClipLock(&bank, number, true);
  });
}

int RunUnlock(const Args& args) {
  return ChangeClip(args, "unlock BANKFILE N", [](TBanks& banks, TBankItem& bank, int number) {
    banks.SetClipLock(&bank, number, false);
  });
}

int RunName(const Args& args) {
  return ChangeClip(args, "name BANKFILE N TEXT", [&](TBanks& banks, TBankItem& bank, int number) {
    banks.RenameClip(&bank, number, args[2]);
  });
}

}  // namespace kestrix::cli
