// The manager's store without a window: what it finds when it opens, and when the bank list
// reaches "options.dat".
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/FieldText.h"
#include "options/FakeOptionsWindow.h"
#include "options/ManagerStore.h"
#include "search/FindClipboards.h"
#include "store/BankFiles.h"
#include "store/Intent.h"
#include "support/BankFixture.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace kestrix::test {
namespace {

class ManagerStoreTest : public ::testing::Test {
 protected:
  ManagerStoreTest() { std::filesystem::create_directory(home / "LOCAL"); }

  void WriteOptions(int currentBank, const std::vector<TBankListEntry>& entries) {
    TOptionsRecord options;
    SetDefaultOptions(options);
    options.CurrentBank = currentBank;
    options.BankCount = static_cast<std::int32_t>(entries.size());
    WriteOptionsFile(home / "options.dat", options, entries);
  }
  TBankListEntry Bank(const std::string& name) {
    WriteBank(home / "LOCAL/", name);
    return MakeEntry(name);
  }
  // The bank names "options.dat" lists, as the next start reads them.
  std::vector<std::string> ListedBanks() const {
    TManagerStore next(home.Path());
    next.Open({});
    std::vector<std::string> names;
    for (int i = 0; i < next.Banks().BankCount(); ++i)
      names.push_back(next.Banks().BankAt(i)->Name());
    return names;
  }

  TTempDir home;
};

TEST_F(ManagerStoreTest, OpenLoadsTheListAndReportsWhatItCouldNotLoad) {
  WriteOptions(1, {Bank("Work"), MakeEntry("Gone"), Bank("Notes")});
  TManagerStore store(home.Path());
  const TManagerStore::TOpened opened = store.Open({});
  EXPECT_EQ(opened.Errors,
            std::vector<std::string>{"Bank " + home / "LOCAL/Gone.clb" + " is not found"});
  ASSERT_EQ(store.Banks().BankCount(), 2);
  EXPECT_EQ(store.Banks().BankAt(1)->Name(), "Notes");
  ASSERT_TRUE(opened.BankToSelect.has_value());
  EXPECT_EQ(*opened.BankToSelect, 1);
  EXPECT_EQ(store.AppDir(), home.Path());
}

// A manager killed after it made a bank and committed its record, before "options.dat" listed
// it: the next open finishes the operation, through the trash it is given, before it reads the
// list.
TEST_F(ManagerStoreTest, OpenFinishesAnOperationAKilledProcessLeft) {
  WriteOptions(0, {Bank("Work")});
  const TBankListEntry fresh = Bank("Fresh");
  const std::string leftover = home / "LOCAL/Fresh.old";
  WriteBytes(leftover, Bytes("old"));
  TIntent intent;
  intent.List.push_back({TIntent::ListAdd, home / "LOCAL/Fresh.clb", fresh});
  intent.Drop.push_back(leftover);
  intent.Trash = true;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TIntentRecord record(home.Path());
    const bool written = record.Begin(intent) && record.Commit();
    _exit(written ? 0 : 1);  // no destructor: the record stays, as a kill leaves it
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::vector<std::string> trashed;
  TManagerStore store(home.Path());
  const TManagerStore::TOpened opened = store.Open([&](const std::string& path) {
    trashed.push_back(path);
    std::filesystem::remove(path);
    return true;
  });
  EXPECT_TRUE(opened.Errors.empty());
  ASSERT_EQ(store.Banks().BankCount(), 2);
  EXPECT_EQ(store.Banks().BankAt(1)->Name(), "Fresh");
  EXPECT_EQ(trashed, std::vector<std::string>{leftover});
  EXPECT_TRUE(InterruptedIntents(home.Path()).empty());
}

TEST_F(ManagerStoreTest, OpenWithoutOptionsFileGivesTheDefaultsSilently) {
  TManagerStore store(home.Path());
  const TManagerStore::TOpened opened = store.Open({});
  EXPECT_TRUE(opened.Errors.empty());
  EXPECT_FALSE(opened.BankToSelect.has_value());
  EXPECT_EQ(store.Banks().BankCount(), 0);
  EXPECT_EQ(FieldText(store.Options().ViewerFontName), "MS Sans Serif");
}

// A bank list that could not be written is not taken as saved: the next command's save tries
// again, and then it lands.
TEST_F(ManagerStoreTest, SaveChangesWritesAChangedListUntilItLands) {
  WriteOptions(0, {Bank("Work"), Bank("Notes")});
  TManagerStore store(home.Path());
  ASSERT_TRUE(store.Open({}).Errors.empty());
  EXPECT_TRUE(store.SaveChanges().empty());  // nothing changed: nothing to write

  store.Banks().MoveBank(0, 1);
  const std::string options = home / "options.dat";
  std::filesystem::rename(options, home / "options.keep");
  std::filesystem::create_directory(options);  // the file cannot be replaced now
  EXPECT_EQ(store.SaveChanges(), std::vector<std::string>{"Cannot save options, file I/O error"});

  std::filesystem::remove(options);
  std::filesystem::rename(home / "options.keep", options);
  EXPECT_EQ(ListedBanks(), (std::vector<std::string>{"Work", "Notes"}));
  EXPECT_TRUE(store.SaveChanges().empty());
  EXPECT_EQ(ListedBanks(), (std::vector<std::string>{"Notes", "Work"}));
}

TEST_F(ManagerStoreTest, SaveChangesWritesModifiedHeaders) {
  WriteOptions(0, {Bank("Work")});
  TManagerStore store(home.Path());
  ASSERT_TRUE(store.Open({}).Errors.empty());
  TBankItem* bank = store.Banks().BankAt(0);
  store.Banks().SetClipLock(bank, 4, true);
  EXPECT_TRUE(store.SaveChanges().empty());
  TBankHeader stored{};
  ASSERT_TRUE(ReadBankHeader(store.Banks().BankFilePath(bank->Entry), stored).Ok());
  EXPECT_EQ(stored.Clips[4].Flags & cfLocked, cfLocked);
}

// A shared bank another machine is changing: each save says so, the list is saved all the same,
// and the header's changes wait for the save after the other machine is done.
TEST_F(ManagerStoreTest, SavesSayWhenAnotherMachineIsChangingASharedBank) {
  std::filesystem::create_directory(home / "Net");
  WriteBank(home / "Net/", MakeHeader("Team"));
  WriteOptions(0, {Bank("Work"), MakeEntry("Team", bkNetwork, home / "Net/")});
  const std::string lockFile = home / "Net/Team.clb.lock";
  WriteBytes(lockFile, Bytes("kestrix lock\nhost office-pc\npid 1\ntime 0\nid 5\n"));
  // Fresh on the other machine: its time is now.
  std::filesystem::last_write_time(lockFile, std::filesystem::file_time_type::clock::now());
  TManagerStore store(home.Path());
  ASSERT_TRUE(store.Open({}).Errors.empty());
  TBankItem* team = store.Banks().BankAt(1);
  store.Banks().SetClipLock(team, 4, true);
  const std::vector<std::string> refused{"The bank Team is being changed on office-pc; try again."};
  EXPECT_EQ(store.SaveChanges(), refused);
  TFakeOptionsWindow window;
  EXPECT_EQ(store.Save(window), refused) << "at close too";
  EXPECT_EQ(ListedBanks(), (std::vector<std::string>{"Work", "Team"}));

  ASSERT_TRUE(std::filesystem::remove(lockFile));
  EXPECT_TRUE(store.SaveChanges().empty());
  TBankHeader stored{};
  ASSERT_TRUE(ReadBankHeader(home / "Net/Team.clb", stored).Ok());
  EXPECT_EQ(stored.Clips[4].Flags & cfLocked, cfLocked);
}

// Another program lists a bank while the manager runs (kbank import): following the file adds it
// once, the manager's own writes are not taken for another program's, and the next save keeps it.
TEST_F(ManagerStoreTest, FollowsTheBanksAnotherProgramLists) {
  WriteOptions(0, {Bank("Work")});
  TManagerStore store(home.Path());
  ASSERT_TRUE(store.Open({}).Errors.empty());
  EXPECT_TRUE(store.FollowFile().empty()) << "as the store read it";
  WriteBank(home / "LOCAL/", "Mine");
  ASSERT_NE(store.Banks().LoadBank(MakeEntry("Mine"), home / "LOCAL/Mine.clb"), nullptr);
  EXPECT_TRUE(store.SaveChanges().empty());
  EXPECT_TRUE(store.FollowFile().empty()) << "its own write";

  WriteOptions(0, {Bank("Work"), MakeEntry("Mine"), Bank("Imported")});
  EXPECT_EQ(store.FollowFile(), std::vector<int>{2});
  EXPECT_EQ(store.Banks().BankAt(2)->Name(), "Imported");
  EXPECT_TRUE(store.FollowFile().empty());
  EXPECT_TRUE(store.SaveChanges().empty());
  EXPECT_EQ(ListedBanks(), (std::vector<std::string>{"Work", "Mine", "Imported"}));
}

// The banks "options.dat" lists, read as the launcher reads them (no bank is adopted).
std::vector<std::string> BanksInFile(const std::string& appDir) {
  const TLoadedOptions loaded = LoadOptions(appDir);
  std::vector<std::string> names;
  for (int i = 0; i < loaded.Banks->BankCount(); ++i)
    names.push_back(loaded.Banks->BankAt(i)->Name());
  return names;
}

// A new local bank as the bank command makes it: its file, then the list entry.
void NewBank(TManagerStore& store, const std::string& name) {
  WriteBank(store.Banks().LocalBankDir(), name);
  ASSERT_NE(store.Banks().LoadBank(MakeEntry(name), store.Banks().LocalBankDir() + name + ".clb"),
            nullptr);
}

// Two managers on one folder: the second makes a bank and closes, then the first closes. Each
// wrote its whole list, so the first dropped the bank; now each writes only its own changes.
TEST(TwoManagers, ClosingInTurnTheyKeepEveryBankEitherMade) {
  for (const bool firstClosesFirst : {false, true}) {
    SCOPED_TRACE(firstClosesFirst ? "first closes first" : "second closes first");
    TTempDir folder;
    std::filesystem::create_directory(folder / "LOCAL");
    WriteBank(folder / "LOCAL/", "Work");
    TOptionsRecord options;
    SetDefaultOptions(options);
    options.BankCount = 1;
    WriteOptionsFile(folder / "options.dat", options, {MakeEntry("Work")});
    TManagerStore first(folder.Path()), second(folder.Path());
    ASSERT_TRUE(first.Open({}).Errors.empty());
    ASSERT_TRUE(second.Open({}).Errors.empty());
    NewBank(second, "Second");
    EXPECT_TRUE(second.SaveChanges().empty());
    NewBank(first, "First");
    EXPECT_TRUE(first.SaveChanges().empty());
    TFakeOptionsWindow window;
    EXPECT_TRUE((firstClosesFirst ? first : second).Save(window).empty());
    EXPECT_TRUE((firstClosesFirst ? second : first).Save(window).empty());
    EXPECT_EQ(BanksInFile(folder.Path()), (std::vector<std::string>{"Work", "Second", "First"}));
  }
}

// The same with another process: it lists a bank while the manager is open, and the manager's
// own changes and close keep it.
TEST_F(ManagerStoreTest, ABankAnotherProcessListedSurvivesTheManagersSaves) {
  WriteOptions(0, {Bank("Work"), Bank("Notes")});
  TManagerStore store(home.Path());
  ASSERT_TRUE(store.Open({}).Errors.empty());
  ASSERT_EQ(RunCommand(std::string(BANK_OPERATION_PATH) + " " + home.Path() + " create Other").Exit,
            0);
  store.Banks().MoveBank(1, 0);
  NewBank(store, "Mine");
  EXPECT_TRUE(store.SaveChanges().empty());
  EXPECT_EQ(BanksInFile(home.Path()), (std::vector<std::string>{"Notes", "Work", "Other", "Mine"}));
  TFakeOptionsWindow window;
  EXPECT_TRUE(store.Save(window).empty());
  EXPECT_EQ(BanksInFile(home.Path()), (std::vector<std::string>{"Notes", "Work", "Other", "Mine"}));
}

// An options file that could not be read gave the defaults; the save that follows keeps the
// file aside, never replacing it, and a second such file does not replace the first.
TEST_F(ManagerStoreTest, AnUnreadableOptionsFileIsKeptAsideNotReplacedByDefaults) {
  for (const char* kept : {"options.dat.bad-1", "options.dat.bad-2"}) {
    SCOPED_TRACE(kept);
    std::vector<std::uint8_t> damaged(11460 + 519, 0x5A);
    damaged.back() = static_cast<std::uint8_t>(kept[16]);
    WriteBytes(home / "options.dat", damaged);
    TManagerStore store(home.Path());
    EXPECT_EQ(store.Open({}).Errors, std::vector<std::string>{"Invalid header in options file"});
    TFakeOptionsWindow window;
    EXPECT_TRUE(store.Save(window).empty());
    EXPECT_EQ(ReadBytes(home / kept), damaged);
    EXPECT_EQ(store.TakeStatus(),
              "The options file could not be read; it was kept as " + home / kept);
    EXPECT_EQ(ReadBytes(home / "options.dat").size(), 11460u);
    EXPECT_TRUE(LoadOptions(home.Path()).Errors.empty());
  }
  EXPECT_EQ(ReadBytes(home / "options.dat.bad-1").back(), '1');
}

// The recovery of a killed operation writes the list too: also there the unreadable file stays.
TEST_F(ManagerStoreTest, RecoveryKeepsAnUnreadableOptionsFileAside) {
  const TBankListEntry fresh = Bank("Fresh");
  const std::vector<std::uint8_t> damaged(300, 0x33);
  WriteBytes(home / "options.dat", damaged);
  // The record of a process that has ended (no process has that number).
  TIntent intent;
  intent.Committed = true;
  intent.List.push_back({TIntent::ListAdd, home / "LOCAL/Fresh.clb", fresh});
  const std::string record = EncodeIntent(intent);
  WriteBytes(home / ".kestrix-intent-2147483647-1-1",
             std::vector<std::uint8_t>(record.begin(), record.end()));

  TManagerStore store(home.Path());
  EXPECT_EQ(store.Open({}).Errors, std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(home / "options.dat.bad-1"), damaged);
  EXPECT_EQ(BanksInFile(home.Path()), std::vector<std::string>{"Fresh"});
}

// Bank files in LOCAL/ that no list names (made by `kbank new`, or left by a crash) are listed
// at the start and told of; files that are no banks are left alone.
TEST_F(ManagerStoreTest, UnlistedLocalBanksAreAdoptedAtStart) {
  WriteOptions(0, {Bank("Work")});
  for (const char* name : {"Zeta", "Alpha"})
    ASSERT_EQ(RunCommand(std::string(KBANK_PATH) + " new " + home / "LOCAL/" + name).Exit, 0);
  WriteBytes(home / "LOCAL/Junk.clb", Bytes("not a bank"));
  WriteBytes(home / "LOCAL/notes.txt", Bytes("text"));

  TManagerStore store(home.Path());
  const TManagerStore::TOpened opened = store.Open({});
  EXPECT_TRUE(opened.Errors.empty());
  EXPECT_EQ(opened.Status, "Banks found in LOCAL/ that no list named were added: Alpha, Zeta");
  EXPECT_EQ(BanksInFile(home.Path()), (std::vector<std::string>{"Work", "Alpha", "Zeta"}));

  TManagerStore next(home.Path());
  EXPECT_TRUE(next.Open({}).Status.empty());
  EXPECT_EQ(next.Banks().BankCount(), 3);
}

// A killed import whose files were written is finished at the start, before the unlisted banks
// are looked for: the bank it put in place is among them at once, not only at the next start.
TEST_F(ManagerStoreTest, ABankAKilledImportPutInPlaceIsAdoptedAtTheSameStart) {
  WriteOptions(0, {Bank("Work")});
  std::filesystem::create_directory(home / "staging");
  ASSERT_EQ(RunCommand(std::string(KBANK_PATH) + " new " + home / "staging/Placed").Exit, 0);
  std::filesystem::rename(home / "staging/Placed.clb", home / "LOCAL/.staged");
  TIntent intent;
  intent.Committed = true;
  intent.Places = {{home / "LOCAL/.staged", home / "LOCAL/Placed.clb"}};
  const std::string record = EncodeIntent(intent);
  // The record of a process that has ended (no process has that number).
  WriteBytes(home / "LOCAL/.kestrix-intent-2147483647-1-1",
             std::vector<std::uint8_t>(record.begin(), record.end()));

  TManagerStore store(home.Path());
  const TManagerStore::TOpened opened = store.Open({});
  EXPECT_EQ(opened.Status, "A bank found in LOCAL/ that no list named was added: Placed");
  EXPECT_EQ(BanksInFile(home.Path()), (std::vector<std::string>{"Work", "Placed"}));
}

// The first start after `kbank new`, with no options file yet: the bank is listed and selected.
TEST_F(ManagerStoreTest, ABankMadeBeforeTheFirstStartIsListedAndSelected) {
  ASSERT_EQ(RunCommand(std::string(KBANK_PATH) + " new " + home / "LOCAL/Fresh").Exit, 0);
  TManagerStore store(home.Path());
  const TManagerStore::TOpened opened = store.Open({});
  EXPECT_EQ(opened.Status, "A bank found in LOCAL/ that no list named was added: Fresh");
  ASSERT_TRUE(opened.BankToSelect.has_value());
  EXPECT_EQ(*opened.BankToSelect, 0);
  EXPECT_EQ(BanksInFile(home.Path()), std::vector<std::string>{"Fresh"});
}

// A text block's characters, without the zero that ends it.
std::string TakeText(const THandle& block) {
  std::string text(block.Bytes().begin(), block.Bytes().end());
  return text.substr(0, text.find('\0'));
}

// Start-up reads only what the tree shows: a bank's header and its clipboards' headers are read
// when the bank is first needed, as they are then. What the start told of (a bank not found)
// and left out silently (a file that is no bank) stays as it was.
TEST_F(ManagerStoreTest, ABankIsReadWhenFirstNeededAsItIsThen) {
  WriteBytes(home / "LOCAL/Damaged.clb", Bytes("not a bank file"));
  WriteOptions(0, {Bank("Work"), MakeEntry("Gone"), MakeEntry("Damaged"), Bank("Notes")});
  WriteTextClip(home / "LOCAL/Notes.000", "first");
  TManagerStore store(home.Path());
  const TManagerStore::TOpened opened = store.Open({});
  EXPECT_EQ(opened.Errors,
            std::vector<std::string>{"Bank " + home / "LOCAL/Gone.clb" + " is not found"});
  TBanks& banks = store.Banks();
  ASSERT_EQ(banks.BankCount(), 2);
  EXPECT_EQ(FieldText(banks.EntryAt(1).FileName), "Notes");
  EXPECT_EQ(banks.LoadedBankAt(1), nullptr);

  // Another program names a clipboard and fills another before the bank is first shown.
  WriteBank(home / "LOCAL/", MakeHeader("Notes", {"", "Later"}));
  WriteTextClip(home / "LOCAL/Notes.001", "second");
  // Find reads the names as they are now, and holds on to no bank for it.
  const std::vector<TFindTarget> targets = FindTargets(banks);
  ASSERT_EQ(targets.size(), 2u * MaxClips);
  EXPECT_EQ(targets[MaxClips + 1].DisplayName, "Later");
  EXPECT_EQ(banks.LoadedBankAt(1), nullptr);

  TBankItem& notes = *banks.BankAt(1);
  EXPECT_EQ(banks.LoadedBankAt(1), &notes);
  EXPECT_EQ(notes.ClipName(1), "Later");
  EXPECT_NE(notes.Slots[0].Size, 0);
  EXPECT_NE(notes.Slots[1].Size, 0);
  EXPECT_EQ(TakeText(banks.Contents(notes, 1).TextData), "second");
  // Read once: the bank is the one the window and the commands keep working on.
  EXPECT_EQ(banks.BankAt(1), &notes);
  EXPECT_EQ(banks.IndexOf(&notes), 1);

  // The list written back is the list read, banks never read included.
  banks.MoveBank(1, 0);
  EXPECT_TRUE(store.SaveChanges().empty());
  EXPECT_EQ(BanksInFile(home.Path()), (std::vector<std::string>{"Notes", "Work"}));
  EXPECT_EQ(banks.LoadedBankAt(1), nullptr);
}

// A bank file damaged or gone after the start, before the bank was first needed: the bank is
// still there under its file's name with the clipboards its files hold, and a change to it
// writes a whole bank file again.
TEST_F(ManagerStoreTest, ABankFileDamagedAfterTheStartStillShowsItsClipboards) {
  WriteOptions(0, {Bank("Work"), Bank("Notes")});
  WriteTextClip(home / "LOCAL/Notes.002", "kept");
  TManagerStore store(home.Path());
  store.Open({});
  WriteBytes(home / "LOCAL/Notes.clb", Bytes("cut short"));

  TBankItem& notes = *store.Banks().BankAt(1);
  EXPECT_EQ(notes.Name(), "Notes");
  EXPECT_NE(notes.Slots[2].Size, 0);
  EXPECT_EQ(TakeText(store.Banks().Contents(notes, 2).TextData), "kept");
  store.Banks().SetClipLock(&notes, 2, true);
  EXPECT_TRUE(store.SaveChanges().empty());
  TBankHeader written{};
  ASSERT_TRUE(ReadBankHeader(home / "LOCAL/Notes.clb", written).Ok());
  EXPECT_EQ(FieldText(written.Name), "Notes");
  EXPECT_TRUE(written.Clips[2].Flags & cfLocked);
}

}  // namespace
}  // namespace kestrix::test
