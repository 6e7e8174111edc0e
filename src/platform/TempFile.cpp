#include "platform/TempFile.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

namespace kestrix {

std::string CreateTempFile(const std::string& prefix) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp");
  if (pattern.back() != '/') pattern += '/';
  pattern += prefix + "XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return {};
  ::close(fd);
  return pattern;
}

}  // namespace kestrix
