// Finding a running program: by the file name of its executable, or by its path, a script's
// included.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Process.h"
#include "platform/RunningPrograms.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;

TEST(ProgramRunning, FindsThisTestByItsNameAndNoProgramThatDoesNotRun) {
  const std::string self = fs::read_symlink("/proc/self/exe").filename().string();
  EXPECT_TRUE(ProgramRunning(self));
  EXPECT_FALSE(ProgramRunning("no-program-has-this-name"));
  EXPECT_FALSE(ProgramRunning(""));
}

TEST(ProgramRunning, FindsAProgramOrAScriptByItsPathWhileItRuns) {
  test::TTempDir dir;
  // The script says it has started, then waits until the test writes into its pipe.
  const std::string pipe = dir / "pipe", started = dir / "started";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string script = dir / "waiting editor.sh";
  std::ofstream(script) << "#!/bin/sh\n: > '" << started << "'\nread line < '" << pipe << "'\n";
  ::chmod(script.c_str(), 0755);
  const std::string other = dir / "other.sh";
  fs::copy_file(script, other);
  const std::string link = dir / "link.sh";
  fs::create_symlink(script, link);

  // Releases the script however the test ends, so that a failed check leaves nothing waiting.
  struct TRelease {
    std::string Pipe;
    ~TRelease() {
      const int writer = ::open(Pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer < 0) return;  // the script no longer reads
      [[maybe_unused]] const auto written = ::write(writer, "\n", 1);
      ::close(writer);
    }
  } release{pipe};
  auto process = SpawnProcess({script});
  ASSERT_TRUE(process);
  // Until then the new process may still be the test itself, not yet the script.
  for (int i = 0; i < 1000 && !fs::exists(started); ++i) ::usleep(10000);
  ASSERT_TRUE(fs::exists(started)) << "the script did not start";
  struct TCase {
    std::string Program;
    bool Running;
  };
  const TCase cases[] = {
      {fs::read_symlink("/proc/self/exe").string(), true},
      {script, true},
      {link, true},  // the same script under another name
      {other, false},
      {dir / "missing.sh", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(ProgramRunning(c.Program), c.Running) << c.Program;

  const int writer = ::open(pipe.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(::write(writer, "\n", 1), 1);
  ::close(writer);
  while (!process->WaitFor(1000)) {
  }
  EXPECT_FALSE(ProgramRunning(script));
}

}  // namespace
}  // namespace kestrix
