#pragma once
// Whether a program of this user is running, read from /proc. Plain C++.
#include <string>

namespace kestrix {

// True when a process of this user runs `program` (only those processes show their executable);
// an executable replaced on disk since it started still counts. A name without "/" is matched
// against the file name of each process's executable. A path is matched, links resolved,
// against the executable and against the script an interpreter runs (its first argument that
// is not an option), so that a script is found as well as a compiled program.
bool ProgramRunning(const std::string& program);

}  // namespace kestrix
