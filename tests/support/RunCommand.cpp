#include "support/RunCommand.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace kestrix::test {

TCommandRun RunCommand(const std::string& commandLine) {
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (!pipe) return {-1, ""};
  std::string out;
  std::array<char, 4096> buffer;
  while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
    out.append(buffer.data(), got);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TCommandRunSplit RunCommandSplit(const std::string& commandLine) {
  char path[] = "/tmp/kestrix-stderr-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {-1, "", ""};
  close(fd);
  TCommandRun run = RunCommand(commandLine + " 2>'" + path + "'");
  std::ifstream in(path, std::ios::binary);
  std::string err{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::remove(path);
  return {run.Exit, run.Out, err};
}

int WaitForExit(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 400; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

}  // namespace kestrix::test
