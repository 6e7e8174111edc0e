#pragma once
// Runs a shell command line and collects what it prints.
#include <sys/types.h>

#include <string>

namespace kestrix::test {

struct TCommandRun {
  int Exit;
  std::string Out;  // stdout, and stderr too when the command line sends it there
};

TCommandRun RunCommand(const std::string& commandLine);

// The same with stdout and stderr apart.
struct TCommandRunSplit {
  int Exit;
  std::string Out, Err;
};
TCommandRunSplit RunCommandSplit(const std::string& commandLine);

// The exit status once the child `pid` has ended, waiting up to 20 s; -1 (and killed) if it did
// not end by then or did not exit normally.
int WaitForExit(pid_t pid);

}  // namespace kestrix::test
