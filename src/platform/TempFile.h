#pragma once
// Temporary files in the system's temporary directory.
#include <string>

namespace kestrix {

// Creates a new empty file "$TMPDIR/<prefix>XXXXXX" (TMPDIR defaults to /tmp) that no other
// call can have made, and returns its path; empty when it cannot be created.
std::string CreateTempFile(const std::string& prefix);

}  // namespace kestrix
