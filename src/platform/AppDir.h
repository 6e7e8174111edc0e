#pragma once
#include <string>

namespace kestrix {

// The program's directory, ending in "/": the directory of the running executable, unless the
// environment variable KESTRIX_HOME names another one.
std::string ResolveAppDir();

// `dir` with exactly one trailing "/" (an empty text stays empty).
std::string WithTrailingSlash(std::string dir);

}  // namespace kestrix
