// Finding a running program by the file name of its executable.
#include <gtest/gtest.h>

#include <filesystem>

#include "launcher/ManagerProcess.h"

namespace kestrix {
namespace {

TEST(ProgramRunning, FindsThisTestByItsNameAndNoProgramThatDoesNotRun) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_TRUE(ProgramRunning(self));
  EXPECT_FALSE(ProgramRunning("no-program-has-this-name"));
  EXPECT_FALSE(ProgramRunning(""));
}

}  // namespace
}  // namespace kestrix
