#!/usr/bin/env bash
# Sets up, builds and starts the flies on this desktop. Without a display it
# runs them on the simulated desktop instead and writes a recording.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh"
if [[ -n "${DISPLAY:-}" ]]; then
  exec "$top/build/app/buzzmote" "$@"
fi
out="$top/build/buzzmote-demo.png"
echo "No display (DISPLAY is not set): running the flies on the simulated desktop for 10 seconds instead."
"$top/build/app/buzzmote-sim" --seconds 10 --record "$out"
echo "Recording (animated PNG): $out"
