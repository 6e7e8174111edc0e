#pragma once
// Starts a program of ours in the background with this process's environment, changed: the tests
// that start the real manager each give it a data folder, a runtime folder and a session of their
// own.
#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

extern char** environ;

namespace kestrix::test {

// `changes` holds "NAME=VALUE" (set, replacing what the environment has) and "NAME" (removed).
// The process id, or -1 when the program cannot be started.
inline pid_t SpawnWithEnvironment(const char* program, const std::vector<std::string>& changes) {
  const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    bool changed = false;
    for (const std::string& change : changes) changed = changed || nameOf(change) == nameOf(text);
    if (!changed) env.push_back(text);
  }
  for (const std::string& change : changes)
    if (change.find('=') != std::string::npos) env.push_back(change);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const char* const argv[] = {program, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, const_cast<char* const*>(argv), envp.data()) !=
      0)
    return -1;
  return pid;
}

}  // namespace kestrix::test
