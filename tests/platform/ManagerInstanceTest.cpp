// One manager per data folder: the lock in the folder decides, the bus brings the running one
// to the front.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/ManagerInstance.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;

// A session bus in memory: names taken by the instances that share it.
struct TFakeBus : IManagerBus {
  bool Up = true;
  std::set<std::string>* Names;
  std::vector<std::string> Activated;
  explicit TFakeBus(std::set<std::string>& names) : Names(&names) {}
  bool Available() override { return Up; }
  bool Claim(const std::string& name) override { return Names->insert(name).second; }
  bool Activate(const std::string& name) override {
    if (!Names->count(name)) return false;
    Activated.push_back(name);
    return true;
  }
};

TEST(ManagerInstance, ASecondManagerOnTheFolderBringsTheFirstToTheFront) {
  test::TTempDir folder;
  std::set<std::string> names;
  TFakeBus firstBus(names), secondBus(names);
  TManagerInstance first, second;
  ASSERT_EQ(first.Decide(folder.Path(), firstBus), TManagerInstance::Run);
  EXPECT_EQ(names, std::set<std::string>{ManagerBusName(folder.Path())});
  EXPECT_EQ(second.Decide(folder.Path(), secondBus, 0), TManagerInstance::Activated);
  EXPECT_EQ(secondBus.Activated, std::vector<std::string>{ManagerBusName(folder.Path())});
}

TEST(ManagerInstance, ManagersOnDifferentFoldersRunSideBySide) {
  test::TTempDir one, other;
  std::set<std::string> names;
  TFakeBus firstBus(names), secondBus(names);
  TManagerInstance first, second;
  EXPECT_EQ(first.Decide(one.Path(), firstBus), TManagerInstance::Run);
  EXPECT_EQ(second.Decide(other.Path(), secondBus), TManagerInstance::Run);
  EXPECT_EQ(names.size(), 2u);
}

// The lock decides, with or without a bus: a first manager that took no name (it had no bus, or
// is still starting) is not run beside. The second says why.
TEST(ManagerInstance, WhenTheFirstCannotBeAskedTheSecondIsRefusedAndSaysWhy) {
  for (const bool secondHasBus : {false, true}) {
    SCOPED_TRACE(secondHasBus ? "no answer on the bus" : "no bus");
    test::TTempDir folder;
    std::set<std::string> firstNames, secondNames;
    TFakeBus firstBus(firstNames), secondBus(secondNames);
    firstBus.Up = false;
    secondBus.Up = secondHasBus;
    TManagerInstance first, second;
    ASSERT_EQ(first.Decide(folder.Path(), firstBus), TManagerInstance::Run);
    EXPECT_EQ(second.Decide(folder.Path(), secondBus, 200), TManagerInstance::Refused);
    const std::string expected =
        "Another Kestrix manager (process " + std::to_string(::getpid()) +
        ") is already open on the data folder " + folder.Path() +
        ". Only one manager may use a data folder at a time" +
        (secondHasBus ? ", and it did not answer."
                      : "; without a session bus it cannot be brought to the front.");
    EXPECT_EQ(second.Message(), expected);
  }
}

TEST(ManagerInstance, TheFolderIsFreeOnceTheFirstHasGone) {
  test::TTempDir folder;
  std::set<std::string> names;
  TFakeBus bus(names);
  bus.Up = false;
  {
    TManagerInstance first;
    ASSERT_EQ(first.Decide(folder.Path(), bus), TManagerInstance::Run);
  }
  TManagerInstance next;
  EXPECT_EQ(next.Decide(folder.Path(), bus), TManagerInstance::Run);
}

// Where the folder takes no lock file, the name on the bus decides alone.
TEST(ManagerInstance, AFolderWithoutALockLeavesTheDecisionToTheBus) {
  const std::string missing = "/nonexistent/kestrix-home/";
  std::set<std::string> names;
  TFakeBus firstBus(names), secondBus(names);
  TManagerInstance first, second;
  EXPECT_EQ(first.Decide(missing, firstBus), TManagerInstance::Run);
  EXPECT_EQ(second.Decide(missing, secondBus), TManagerInstance::Activated);
}

TEST(ManagerInstance, OneFolderHasOneBusNameHoweverItIsSpelled) {
  test::TTempDir folder;
  fs::create_directory(folder / "data");
  fs::create_directory_symlink(folder / "data", folder / "link");
  const std::string name = ManagerBusName(folder / "data/");
  EXPECT_EQ(ManagerBusName(folder / "link/"), name);
  EXPECT_EQ(ManagerBusName(folder / "data/../data"), name);
  EXPECT_NE(ManagerBusName(folder.Path()), name);
  // A bus name: elements of letters, digits and "_", none starting with a digit.
  EXPECT_EQ(name.rfind("Kestrix.Manager.F", 0), 0u);
  EXPECT_EQ(name.size(), std::string("Kestrix.Manager.F").size() + 16);
}

}  // namespace
}  // namespace kestrix
