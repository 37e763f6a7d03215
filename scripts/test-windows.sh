#!/usr/bin/env bash
# Runs the tests of the Windows build (build-win) under Wine, in a virtual X
# server of their own and a Wine prefix made for this run and deleted after.
#   bash scripts/test-windows.sh [ctest arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-win"

work=$(mktemp -d -t buzzmote-wine.XXXXXX)
xvfb_pid=
cleanup() {
  # The prefix's own server ends every Wine process of the prefix with it.
  if [[ -d "$work/prefix" ]]; then WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; fi
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# One virtual X server for the run; it names its display once it listens.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
[[ -s "$work/display" ]] || { echo "test-windows: Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$(head -n1 "$work/display")"
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# The sprite keys the Linux build lists (libpng), for the Windows build (stb_image) to match.
keys="$top/build/tests/clFly/sprite_keys.txt"
if [[ -f "$keys" ]]; then
  export BUZZMOTE_SPRITE_KEYS="Z:$keys"
else
  echo "test-windows: $keys is missing (build the Linux tree first); the key test is skipped" >&2
fi
wineboot -i >/dev/null 2>&1
wineserver -w  # the server wineboot started lingers a few seconds; a new one starts only after
# One server for the whole run, started outside ctest's output pipes (a
# server started by a test would hold them open, and ctest would wait for
# it): without it every program run through wine starts a server of its own.
setsid wineserver -p </dev/null >/dev/null 2>&1 &
wine cmd /c exit >/dev/null 2>&1
# As on a stock Windows, the interface fonts fall back on a font with Chinese
# glyphs (menus, message boxes); here the one setup.sh installs.
for face in Tahoma "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI"; do
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v "$face" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
done

cd "$build"
ctest --output-on-failure --timeout 300 "$@"
