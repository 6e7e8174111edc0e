#pragma once
// Whether a program of this user is running, by the name of its executable. Plain C++.
#include <string>

namespace kestrix {

// True when a process whose executable's file name is `name` runs under this user (only
// those processes show their executable). An executable replaced on disk since it started
// still counts.
bool ProgramRunning(const std::string& name);

}  // namespace kestrix
