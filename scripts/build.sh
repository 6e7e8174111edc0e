#!/usr/bin/env bash
# Configures (once) and builds the one build tree, build/.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRIX_WERROR=ON
cmake --build build -j2
