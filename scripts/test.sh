#!/usr/bin/env bash
# Sets up, builds and runs every test: the Linux build and then the Windows
# build under Wine. The tests that need a display start their own virtual X
# server, so this works on a machine without one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh"
(cd "$top/build" && ctest --output-on-failure --timeout 600)
cmake --preset windows -S "$top" >/dev/null
cmake --build "$top/build-win" -j"$(nproc)"
bash "$top/scripts/test-windows.sh"
