#pragma once
// Where the program's own files lie, and where it keeps the user's data. The two are one folder
// in a build tree; an installed program keeps its files under PREFIX/ and the data in the
// user's XDG data folder.
#include <string>

namespace kestrix {

// The directory of the running executable, ending in "/".
std::string ProgramDir();

// PREFIX/share/kestrix/ for a program in PREFIX/bin/: where an installed program's files lie.
std::string InstalledDataDir(const std::string& programDir);
// Where the program's own files (the help pages) lie: InstalledDataDir when it exists, else
// the executable's directory, as in a build tree.
std::string ProgramFilesDir(const std::string& programDir);

// `AppDir`, the folder of "options.dat", LOCAL/ and the temporary files, ending in "/":
// - the directory named by KESTRIX_HOME, when it is set;
// - else `programDir`, when it can be written and is no installed program's (a build tree);
// - else $XDG_DATA_HOME/kestrix/ (default ~/.local/share/kestrix/), made when missing.
std::string ResolveAppDir(const std::string& programDir);
// The same for this program.
std::string ResolveAppDir();

// `dir` with exactly one trailing "/" (an empty text stays empty).
std::string WithTrailingSlash(std::string dir);

}  // namespace kestrix
