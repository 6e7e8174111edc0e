#pragma once
// The processes still running (zombies aside) that were started as `program` and whose command
// line names `part`, as "PID: ARGUMENTS" (NUL-separated): how a test finds the background children
// of a program it ran, which keep their parent's command line.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kestrix::test {

inline std::vector<std::string> ProcessesNaming(const std::string& program,
                                                const std::string& part) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ifstream stat(entry.path() / "stat");
    std::string state;
    std::getline(stat, state);
    if (state.find(") Z ") != std::string::npos) continue;
    if (line.rfind(program + '\0', 0) == 0 && line.find(part) != std::string::npos)
      found.push_back(pid + ": " + line);
  }
  return found;
}

}  // namespace kestrix::test
