// The manager's store without a window: what it finds when it opens, and when the bank list
// reaches "options.dat".
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/FieldText.h"
#include "options/ManagerStore.h"
#include "store/BankFiles.h"
#include "store/Intent.h"
#include "support/BankFixture.h"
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

}  // namespace
}  // namespace kestrix::test
