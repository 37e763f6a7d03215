#!/usr/bin/env bash
# Sets up, builds and runs every test. The tests that need a display start
# their own virtual X server, so this works on a machine without one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh"
cd "$top/build"
ctest --output-on-failure --timeout 600
