#!/usr/bin/env bash
# Makes docs/manager.png, the README's picture of the main window, on a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
mkdir -p docs
xvfb-run -a -s "-screen 0 1024x768x24" build/bin/window_screenshot docs/manager.png
echo "docs/manager.png written"
