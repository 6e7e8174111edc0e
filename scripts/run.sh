#!/usr/bin/env bash
# Installs what is missing, builds, and starts the manager. Without a display it starts on a
# virtual one (Xvfb) and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting the manager on a virtual display (Xvfb). Run from a desktop session to see it."
  exec xvfb-run -a build/bin/kestrix-manager
fi
exec build/bin/kestrix-manager
