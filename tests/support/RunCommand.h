#pragma once
// Runs a shell command line and collects what it prints.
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

}  // namespace kestrix::test
