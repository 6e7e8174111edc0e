#include "platform/SelectionRead.h"

#include <cstdlib>

namespace kestrix {

double ClipboardTimeoutSeconds() {
  if (const char* value = std::getenv("KESTRIX_CLIPBOARD_TIMEOUT")) {
    char* end = nullptr;
    double seconds = std::strtod(value, &end);
    if (end != value && *end == '\0' && seconds > 0 && seconds <= 24 * 3600) return seconds;
  }
  return 30;
}

}  // namespace kestrix
