#!/usr/bin/env bash
# Installs every Debian 12 package needed to build, run and test the manager. Idempotent:
# packages already present are not touched. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  # the formatter the CI checks the sources with
  clang-format
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the benchmarks' wall time and peak memory of whole programs (/usr/bin/time) and the data
  # they make (python3)
  time python3
  # a display test lists the background kbank processes (pgrep); slim images lack it
  procps
  # fuzz targets (libFuzzer comes with clang)
  clang libclang-rt-14-dev
  # Qt 6 widgets and D-Bus
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  # the toolkit's own Wayland platform, which the package recommends: the launcher's menu windows
  # are shown on the test's compositor as on a user's Wayland desktop
  qt6-wayland
  # our own X11 selection reader; the launcher's global shortcuts and the keys it sends
  libxcb1-dev libxcb-xtest0-dev libxcb-keysyms1-dev
  # the launcher telling whether its Ctrl+C made the focused program take the clipboard
  libxcb-xfixes0-dev
  # a captured PNG's pixels inflated for its DIB (libdeflate); the tests write their PNGs with
  # libpng
  libdeflate-dev libpng-dev
  # the Wayland clipboard client (data-control); its glue is made by wayland-scanner
  libwayland-dev
  # the keymap of the launcher's virtual keyboard in Wayland sessions; the test client's window
  libxkbcommon-dev wayland-protocols
  # display, clipboard and session-bus tests
  xvfb xauth xclip dbus dbus-x11
  # Wayland clipboard tests: headless compositors with and without data-control, wl-copy/paste
  sway weston wl-clipboard
  # the launcher's GNOME keybindings, written through gsettings into GNOME's media-keys schema
  libglib2.0-bin gnome-settings-daemon-common
  # typing at the window in the display tests, and reading its title
  xdotool x11-utils
  # a window manager that honours the dialogs' frame hints, for the display tests
  openbox
  # desktop integration: opening addresses and documents, MIME associations
  xdg-utils desktop-file-utils shared-mime-info
  # the manual pages read back as man and the whatis database read them
  man-db groff-base
  # the Debian package (cpack -G DEB finds run-time dependencies with dpkg-shlibdeps)
  dpkg-dev file
  # fonts, so windows draw text under Xvfb
  fonts-dejavu-core
  # shared banks between two machines: an sshd of the test's own serves a folder that two sshfs
  # mounts (FUSE) share, each standing for one machine
  openssh-server openssh-client sshfs fuse3
)

# Installed without what they recommend, which would bring most of a Plasma desktop: the tests
# start KWin (whose kglobalaccel keeps the global shortcuts), the desktop portal and its KDE
# backend on a bus of their own, the backend on Qt 5's Wayland platform.
lean_packages=(
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5
)

missing_of() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      echo "$package"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_lean < <(missing_of "${lean_packages[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_lean[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]} ${missing_lean[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
[ ${#missing[@]} -eq 0 ] || "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
[ ${#missing_lean[@]} -eq 0 ] ||
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing_lean[@]}"
