#pragma once
// This process's memory as the kernel counts it, for tests that show that something large was
// never held whole.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace kestrix::test {

// A line of /proc/self/status in bytes: "VmRSS:" (resident now) or "VmHWM:" (the peak since the
// last ResetPeakMemory).
inline std::uint64_t MemoryLine(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(name, 0) == 0) return std::stoull(line.substr(std::strlen(name))) * 1024;
  return 0;
}

// The peak starts again from what is resident now.
inline void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace kestrix::test
