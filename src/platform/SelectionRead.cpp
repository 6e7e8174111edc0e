#include "platform/SelectionRead.h"

#include <cstdlib>
#include <cstring>

namespace kestrix {

double ClipboardTimeoutSeconds() {
  if (const char* value = std::getenv("KESTRIX_CLIPBOARD_TIMEOUT")) {
    char* end = nullptr;
    double seconds = std::strtod(value, &end);
    if (end != value && *end == '\0' && seconds > 0 && seconds <= 24 * 3600) return seconds;
  }
  return 30;
}

std::uint64_t ClipboardSizeLimit() {
  // Room for the file's header and a head per block of a few hundred types.
  constexpr std::uint64_t Limit = 0x7FFFFFFFu - (1u << 20);
  if (const char* value = std::getenv("KESTRIX_CLIPBOARD_LIMIT")) {
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(value, &end, 10);
    if (end != value && *end == '\0' && bytes > 0 && bytes < Limit) return bytes;
  }
  return Limit;
}

std::string TooLargeName(const std::string& type) { return type + " (too large)"; }

std::string NotReadName(const std::string& type) { return type + " (not read)"; }

std::string UnkeptName(const std::string& type, int error) {
  return type + " (" + std::strerror(error) + ")";
}

}  // namespace kestrix
