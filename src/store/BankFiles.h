#pragma once
// Making, linking, renaming and deleting whole banks on disk: the store's side of the bank
// commands. Every operation says what happened; a failure carries the exact text to show.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/BankFormat.h"

namespace kestrix {

class TBanks;
class TIntentRecord;

inline constexpr char InvalidBankNameText[] = "Invalid bank name";
inline constexpr char BankExistsText[] = "The bank with this name already exists";
inline constexpr char CannotRenameBankText[] = "Cannot rename bank file";
inline constexpr char NotABankFileText[] = "This file is not a bank file";
inline constexpr char AlreadyListedText[] = "This bank is already in the list";
inline constexpr char WrongLoginText[] = "Wrong login or password";
inline constexpr char CannotDeleteBankText[] = "Cannot delete bank file";
inline constexpr char PathTooLongText[] = "The path of the bank is too long";
inline constexpr char LoginTooLongText[] = "The login or password is too long";
inline constexpr char NewBankName[] = "New bank";
// "Cannot write to the folder " + the folder, and the system's reason for `error` (an errno) when
// one is given: "...: No such file or directory".
std::string CannotWriteFolderText(const std::string& folder, int error = 0);

// What an operation reports: done, or the message to show in an "Error" box or, for a notice,
// an "Information" box.
struct TOutcome {
  enum TKind { Done, Error, Notice };
  TKind Kind = Done;
  std::string Text;

  bool Ok() const { return Kind == Done; }
  static TOutcome Fail(std::string text) { return {Error, std::move(text)}; }
  static TOutcome Tell(std::string text) { return {Notice, std::move(text)}; }
};

// The longest bank name whose files ("name.clb", and the ".XXXXXX" temporary each file is
// written through) still fit a file name. Shorter than the name field.
inline constexpr std::size_t LongestBankName = NAME_MAX - 4 - 7;

// A name a new bank may carry: not empty, not starting with ".", no "/" and no control
// character, and short enough for its files.
bool IsValidBankName(std::string_view name);
// True when `directory` holds the bank file of that name, or one of its clipboard files, with
// ASCII letters compared without regard to case.
bool BankNameTaken(const std::string& directory, std::string_view name);
// "New bank", or the first of "New bank (2)", "New bank (3)" ... not taken in `directory`.
std::string ProposeBankName(const std::string& directory);
// Invalid name, or a name taken in `directory`: the text to show; else done.
TOutcome CheckNewBankName(const std::string& directory, std::string_view name);

// Login, password and rights given to a new bank.
struct TBankSecurity {
  bool Protected = false;
  std::string Login, Password;  // clear text; stored scrambled
  std::uint8_t Access = 0;
};

// The header of a new bank: ten empty unnamed clipboards, nothing locked.
TBankHeader NewBankHeader(std::string_view name, const TBankSecurity& security);
// Writes the bank file `directory` + name + ".clb" of a new, empty bank, whole. The name is
// checked first (CheckNewBankName); the directory is made when `makeDirectory` is set and it
// is missing. Never replaces an existing file.
TOutcome CreateBankFile(const std::string& directory, std::string_view name,
                        const TBankSecurity& security, bool makeDirectory);

// CreateBankFile for a bank the list is to show as `entry`: `record` keeps the creation until the
// bank list is saved, so that a crash before then still lists the new bank at the next start.
TOutcome CreateListedBankFile(const std::string& directory, std::string_view name,
                              const TBankSecurity& security, bool makeDirectory,
                              const TBankListEntry& entry, TIntentRecord& record);

// The list entry of a bank whose files lie in `directory` (ending in "/"; empty for the local
// bank directory), or an error when the directory or name does not fit the entry.
TOutcome MakeBankEntry(const std::string& directory, std::string_view fileName, TBankKind kind,
                       TBankListEntry& entry);

// Reads the header of the bank file at `path`, for linking. Anything but a whole bank file
// whose name ends in ".clb" is "not a bank file".
TOutcome ReadBankHeader(const std::string& path, TBankHeader& header);
// True when the header's login and password, unscrambled, equal these.
bool LoginMatches(const TBankHeader& header, std::string_view login, std::string_view password);
// The clear text of a scrambled login or password field; the field itself is not changed.
std::string UnscrambledField(const char (&field)[257]);
// A file that an archive must never replace: a bank or clipboard file, by its name (".clb",
// ".000" ... ".009") or by its signature. A mistaken name would otherwise turn a bank into an
// archive.
bool IsBankOrClipFile(const std::string& path);
// True when a bank of the list has its bank file at `path` (both resolved to real paths).
bool IsBankListed(const TBanks& banks, const std::string& path);

// The same question asked of many paths (every bank file of a folder): a path named as the list
// names it is answered at once, and the list's real paths are resolved only once, when some path
// is not.
class TListedBankFiles {
 public:
  explicit TListedBankFiles(const TBanks& banks);
  ~TListedBankFiles();
  bool Contains(const std::string& path);

 private:
  const TBanks& banks_;
  std::unordered_set<std::string> asListed_;
  std::optional<std::unordered_set<std::string>> resolved_;
};

// Renames the files of the bank `oldName` in `directory` to `newName`: writes the new bank
// file with `header` (which already carries the new name), links the clipboard files under the
// new name, then removes the old names. When any step fails, whatever was done is undone and the
// old files stay as they were. `record` keeps the operation, and the list entry `newEntry` that
// replaces the old bank's, until the bank list is saved.
bool RenameBankFiles(const std::string& directory, const std::string& oldClipStem,
                     const std::string& oldBankFile, const std::string& newName,
                     const TBankHeader& header, TIntentRecord& record,
                     const TBankListEntry& newEntry);

// Moves a file to the desktop's trash; false when the trash cannot take it. `trashedAs`
// receives where it went.
using TMoveToTrash = std::function<bool(const std::string& path, std::string& trashedAs)>;

enum class TDeleteResult { Deleted, TrashUnavailable, Failed };
// Removes a bank file and its clipboard files (those that exist). With `trash`, they go to the
// trash, all or none: TrashUnavailable when one cannot, and then none has moved. Without it
// they are deleted, the bank file first; Failed (nothing deleted) when it cannot be.
// With `record`, the deletion is kept there until the bank list is saved, so that a crash half
// way is finished at the next start.
TDeleteResult DeleteBankFiles(const std::string& bankFile,
                              const std::vector<std::string>& clipFiles, const TMoveToTrash& trash,
                              TIntentRecord* record = nullptr);

}  // namespace kestrix
