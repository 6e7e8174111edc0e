#pragma once
// The desktop's file associations of a test's own: configuration and data folders under the
// test's folder, the system's shared MIME database the only thing kept from outside, and no
// desktop of whose own tools an association would be asked. A document so opens with the program
// the test names in `config/mimeapps.list` and `data/applications/` of its folder, never with one
// the machine happens to have installed (which may never end).
#include <filesystem>
#include <optional>
#include <string>

#include "support/ScopedEnv.h"

namespace kestrix::test {

class TOwnAssociations {
 public:
  // `folder` ends in "/".
  explicit TOwnAssociations(const std::string& folder)
      : home_("HOME", folder + "home"),
        configHome_("XDG_CONFIG_HOME", folder + "config"),
        configDirs_("XDG_CONFIG_DIRS", folder + "system-config"),
        dataHome_("XDG_DATA_HOME", folder + "data"),
        dataDirs_("XDG_DATA_DIRS", SystemData(folder)),
        desktop_("XDG_CURRENT_DESKTOP", "X-Generic"),
        menuPrefix_("XDG_MENU_PREFIX", std::nullopt),
        session_("DESKTOP_SESSION", std::nullopt),
        kde_("KDE_FULL_SESSION", std::nullopt),
        kdeVersion_("KDE_SESSION_VERSION", std::nullopt),
        gnome_("GNOME_DESKTOP_SESSION_ID", std::nullopt),
        mate_("MATE_DESKTOP_SESSION_ID", std::nullopt) {}

 private:
  // A data folder of the "system" that holds the shared MIME database and no applications.
  static std::string SystemData(const std::string& folder) {
    const std::string system = folder + "system-data";
    std::filesystem::create_directories(system);
    std::error_code error;
    for (const char* shared : {"/usr/share/mime", "/usr/local/share/mime"}) {
      if (std::filesystem::is_directory(shared, error)) {
        std::filesystem::create_directory_symlink(shared, system + "/mime", error);
        break;
      }
    }
    return system;
  }

  TEnv home_, configHome_, configDirs_, dataHome_, dataDirs_, desktop_, menuPrefix_, session_, kde_,
      kdeVersion_, gnome_, mate_;
};

}  // namespace kestrix::test
