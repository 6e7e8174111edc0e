// kbank new: an empty bank file, so a bank can be made from a script.
#include <string>

#include "cli/Commands.h"
#include "store/BankFiles.h"

namespace kestrix::cli {

namespace {
constexpr char Usage[] = "usage: kbank new BANKFILE [--protected LOGIN PASSWORD] [--access pcm]";

// "pcm" and any part of it, each letter once: pasting, copying, modifying.
bool ParseAccess(const std::string& letters, std::uint8_t& access) {
  access = 0;
  for (char c : letters) {
    const std::uint8_t bit = c == 'p'   ? baPasting
                             : c == 'c' ? baCopying
                             : c == 'm' ? baModifying
                                        : 0;
    if (!bit || (access & bit)) return false;
    access |= bit;
  }
  return true;
}
}  // namespace

int RunNew(const Args& args) {
  if (args.empty()) return Fail(Usage);
  std::string path = args[0];
  TBankSecurity security;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--protected" && i + 2 < args.size()) {
      security.Protected = true;
      security.Login = args[++i];
      security.Password = args[++i];
    } else if (args[i] == "--access" && i + 1 < args.size()) {
      if (!ParseAccess(args[++i], security.Access))
        return Fail("access is given as letters of \"pcm\": " + args[i]);
    } else {
      return Fail(Usage);
    }
  }
  if (path.size() < 4 || path.compare(path.size() - 4, 4, ".clb") != 0) path += ".clb";
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const TOutcome made = CreateBankFile(directory, base.substr(0, base.size() - 4), security, false);
  if (!made.Ok()) return Fail(made.Text);
  return 0;
}

}  // namespace kestrix::cli
