// Runs one bank operation on a data folder as the manager's command does, followed by the save
// that follows every command (modified headers, bank list, then the operation's record), so that
// tests can stop it at every file operation under the kill-point shim.
//   bank_operation APPDIR rename OLD NEW
//   bank_operation APPDIR delete NAME TRASHDIR   (the trash: a folder the files are moved into)
//   bank_operation APPDIR create NAME
//   bank_operation APPDIR create-shared NAME FOLDER   (a network bank in FOLDER, ending in "/")
//   bank_operation APPDIR import ARCHIVE
//   bank_operation APPDIR rearrange NAME         (by size)
//   bank_operation APPDIR history NAME CLIPFILE  (CLIPFILE's copy becomes the newest)
//   bank_operation APPDIR clear NAME
//   bank_operation APPDIR copy NAME N TEXT       (TEXT from the clipboard into clipboard N, as
//                                                 the launcher's copy stores it)
//   bank_operation APPDIR lock LOCKFILE           (a bank's lock between machines, taken and let
//   go)
//   bank_operation APPDIR lock-clip NAME N on|off (clipboard N locked or unlocked, as the
//                                                 manager's Lock clipboard does)
// Exit 0 when the operation was done and saved, 1 when it failed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/Archive.h"
#include "base/FieldText.h"
#include "base/FileIo.h"
#include "options/Options.h"
#include "platform/ClipTransfer.h"
#include "store/ClipWriteLock.h"
#include "store/BankFiles.h"
#include "store/Intent.h"
#include "store/History.h"
#include "store/NetworkLock.h"
#include "store/Rearrange.h"

using namespace kestrix;

namespace {

// A desktop clipboard holding one text.
class TTextClipboard : public IClipboard {
 public:
  explicit TTextClipboard(const std::string& text)
      : text_(THandle::FromBytes(text.c_str(), text.size() + 1)) {}
  bool Open() override { return true; }
  void Close() override {}
  bool Empty() override { return false; }
  int CountFormats() override { return 1; }
  std::uint32_t EnumFormats(std::uint32_t previous) override { return previous == 0 ? CF_TEXT : 0; }
  std::string FormatName(std::uint32_t) override { return {}; }
  std::uint32_t RegisterFormat(const std::string&) override { return 0; }
  bool IsFormatAvailable(std::uint32_t format) override { return format == CF_TEXT; }
  THandle GetData(std::uint32_t format) override { return format == CF_TEXT ? text_ : THandle(); }
  bool SetData(std::uint32_t, THandle) override { return false; }

 private:
  THandle text_;
};

TBankItem* Find(TBanks& banks, const std::string& name) {
  for (int i = 0; i < banks.BankCount(); ++i) {
    if (banks.BankAt(i)->FileName() == name) return banks.BankAt(i);
  }
  return nullptr;
}

bool Run(TBanks& banks, int argc, char** argv) {
  const std::string op = argv[2];
  if (op == "rename" && argc == 5) {
    TBankItem* bank = Find(banks, argv[3]);
    return bank && banks.RenameBank(bank, argv[4]).Renamed;
  }
  if (op == "delete" && argc == 5) {
    TBankItem* bank = Find(banks, argv[3]);
    if (!bank) return false;
    std::vector<std::string> clips;
    for (int i = 0; i < MaxClips; ++i) {
      clips.push_back(banks.ClipFilePath(*bank, i));
      clips.push_back(banks.ClipFilePathByFileName(*bank, i));
    }
    const std::string trashDir = argv[4];
    auto trash = [&](const std::string& path, std::string& trashedAs) {
      trashedAs = trashDir + path.substr(path.rfind('/') + 1);
      return RenameFile(path, trashedAs);
    };
    TIntentRecord record(banks.AppDir());
    if (DeleteBankFiles(banks.BankFilePath(bank->Entry), clips, trash, &record) !=
        TDeleteResult::Deleted)
      return false;
    banks.RemoveBank(banks.IndexOf(bank));
    return true;
  }
  if (op == "create" && argc == 4) {
    TBankListEntry entry{};
    SetFieldText(entry.FileName, argv[3]);
    entry.Kind = bkLocal;
    TIntentRecord record(banks.AppDir());
    const std::string directory = banks.LocalBankDir();
    if (!CreateListedBankFile(directory, argv[3], {}, true, entry, record).Ok()) return false;
    return banks.LoadBank(entry, directory + argv[3] + ".clb") != nullptr;
  }
  if (op == "create-shared" && argc == 5) {
    TBankListEntry entry{};
    const std::string folder = argv[4];
    if (!MakeBankEntry(folder, argv[3], bkNetwork, entry).Ok()) return false;
    TIntentRecord record(banks.AppDir());
    if (!CreateListedBankFile(folder, argv[3], {}, false, entry, record).Ok()) return false;
    return banks.LoadBank(entry, folder + argv[3] + ".clb") != nullptr;
  }
  if (op == "import" && argc == 4) {
    TIntentRecord record(banks.AppDir());
    TArchiveImport result;
    std::string error;
    const std::string directory = banks.LocalBankDir();
    if (!ImportArchive(argv[3], directory, TakenBankNames(banks), result, error, nullptr, nullptr,
                       &record))
      return false;
    for (std::size_t i = 0; i < result.Entries.size(); ++i)
      banks.LoadBank(result.Entries[i], directory + result.Names[i] + ".clb");
    return true;
  }
  if (op == "rearrange" && argc == 4) {
    TBankItem* bank = Find(banks, argv[3]);
    return bank && RearrangeClips(banks, *bank, SizeKey, false).empty();
  }
  if (op == "history" && argc == 5) {
    TBankItem* bank = Find(banks, argv[3]);
    const auto bytes = ReadWholeFile(argv[4]);
    return bank && bytes && MoveIntoHistory(banks, *bank, [&](const std::string& stage) {
                              return WriteFileAtomically(stage, bytes->data(), bytes->size());
                            }) == THistoryMove::Moved;
  }
  if (op == "lock" && argc == 4) return TNetworkLock(argv[3], 0).Held();
  if (op == "lock-clip" && argc == 6) {
    TBankItem* bank = Find(banks, argv[3]);
    const int number = std::atoi(argv[4]);
    const bool on = std::string(argv[5]) == "on";
    if (!bank || number < 0 || number >= MaxClips) return false;
    banks.SetClipLock(bank, number, on);
    return bank->IsLocked(number) == on;
  }
  if (op == "copy" && argc == 6) {
    TBankItem* bank = Find(banks, argv[3]);
    const int number = std::atoi(argv[4]);
    if (!bank || number < 0 || number >= MaxClips) return false;
    const TClipWriteLock writing(banks.ClipFilePathByFileName(*bank, number));
    TTextClipboard clipboard(argv[5]);
    return writing.Held() &&
           CaptureClipboard(clipboard, banks, *bank, number) == TCaptureResult::Captured;
  }
  if (op == "clear" && argc == 4) {
    TBankItem* bank = Find(banks, argv[3]);
    if (!bank) return false;
    banks.ClearBank(bank);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string appDir = argv[1];
  TLoadedOptions loaded = LoadOptions(appDir);
  TBanks& banks = *loaded.Banks;
  if (!Run(banks, argc, argv)) return 1;
  banks.SaveModified();
  if (!SaveBankList(loaded.Options, banks, loaded.Base).empty()) return 1;
  CompleteIntents(appDir);
  return 0;
}
