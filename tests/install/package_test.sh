#!/usr/bin/env bash
# The Debian package made from this build tree: its run-time dependencies found by shlibdeps,
# the files a menu and a user need, a valid menu entry naming the packaged manager, and
# dependencies this system can resolve.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
deb=$(ls "$work"/kestrix_*.deb 2> /dev/null | head -1)
[ -n "$deb" ] || fail "no package was made"

depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/ ([^)]*)//g; s/, */\n/g' <<< "$depends")
# libqt6svg6 also carries the icon engine that draws the windows' and the tray's icon (SVG).
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libqt6svg6 \
    libxcb1 libdeflate0 libwayland-client0; do
  grep -qxF "$library" <<< "$names" || fail "Depends lacks $library: $depends"
done

recommends=$(dpkg-deb -f "$deb" Recommends)
for package in xdg-utils qt6-wayland; do
  grep -qw "$package" <<< "$recommends" || fail "Recommends lacks $package: $recommends"
done

dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/kestrix-manager usr/bin/kbank usr/bin/kestrix \
    usr/libexec/kestrix/kbank-clipboard usr/share/applications/com.orvendel.Kestrix.desktop \
    usr/share/icons/hicolor/scalable/apps/kestrix.svg \
    usr/share/icons/hicolor/48x48/apps/kestrix.png usr/share/kestrix/HELP/kestrix.html \
    usr/share/man/man1/kestrix-manager.1.gz usr/share/man/man1/kestrix.1.gz \
    usr/share/man/man1/kbank.1.gz; do
  [ -f "$work/root/$file" ] || fail "the package lacks /$file"
done

entry=$work/root/usr/share/applications/com.orvendel.Kestrix.desktop
desktop-file-validate "$entry" || fail "the menu entry does not validate"
grep -qx 'Exec=/usr/bin/kestrix-manager' "$entry" ||
  fail "the menu entry does not start /usr/bin/kestrix-manager"

# The packaged programs run with this system's libraries.
[ "$("$work/root/usr/bin/kestrix-manager" --version)" = "kestrix-manager $version" ] ||
  fail "kestrix-manager --version"
[ "$("$work/root/usr/bin/kbank" --version)" = "kbank $version" ] || fail "kbank --version"

# Every dependency resolves from this system's package sources.
if command -v apt-get > /dev/null; then
  apt-get install --simulate -q "$deb" > "$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get cannot resolve the package's dependencies"; }
fi
echo "package $(basename "$deb"): $(stat -c %s "$deb") bytes; Depends: $depends"
