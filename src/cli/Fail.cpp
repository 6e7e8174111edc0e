#include <iostream>

#include "cli/Commands.h"

namespace kestrix::cli {

int Fail(const std::string& message) {
  std::cerr << "kbank: " << message << '\n';
  return 1;
}

}  // namespace kestrix::cli
