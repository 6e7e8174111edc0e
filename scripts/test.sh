#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under CTest: the core tests plain and
# with AddressSanitizer/UBSan, the GUI tests on the offscreen platform, and the tests that need a
# real X server and a session bus under xvfb-run and dbus-run-session.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j2 --timeout 600
