#!/usr/bin/env bash
# Runs the tests of the Windows build (build-win) under Wine, on "wine desks"
# made for this run and deleted after: a Wine prefix each, with its own
# wineserver and virtual X server. A test that needs the desktop to itself
# holds a desk (cmake/WineDesks.cmake), so as many of them run side by side
# as there are desks.
#   bash scripts/test-windows.sh [ctest arguments...]
#   BUZZMOTE_WINE_DESKS=N  how many desks (default: as many as ctest's -j, else 1)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-win"

desks=${BUZZMOTE_WINE_DESKS:-}
if [[ -z "$desks" ]]; then
  desks=1
  prev=
  for a in "$@"; do
    if [[ "$a" =~ ^-j([0-9]+)$ || "$a" =~ ^--parallel=([0-9]+)$ ]]; then desks=${BASH_REMATCH[1]}; fi
    if [[ "$prev" == -j || "$prev" == --parallel ]] && [[ "$a" =~ ^[0-9]+$ ]]; then desks=$a; fi
    prev=$a
  done
fi
[[ "$desks" =~ ^[1-9][0-9]*$ ]] || { echo "test-windows: BUZZMOTE_WINE_DESKS must be 1 or more, not '$desks'" >&2; exit 2; }

work=$(mktemp -d -t buzzmote-wine.XXXXXX)
xvfb_pids=()
cleanup() {
  # A prefix's own server ends every Wine process of the prefix with it.
  local prefix pid
  for prefix in "$work"/prefix-*; do
    [[ -d "$prefix" ]] && WINEPREFIX="$prefix" timeout 30 wineserver -k 2>/dev/null || true
  done
  for pid in "${xvfb_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${xvfb_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
trap 'echo "test-windows: the set-up failed at line $LINENO" >&2' ERR

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# A virtual X server; it names its display once it listens.
start_xvfb() {  # N: sets display
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display-$1" >/dev/null 2>&1 &
  xvfb_pids+=($!)
  for _ in $(seq 300); do
    [[ -s "$work/display-$1" ]] && break
    sleep 0.1
  done
  [[ -s "$work/display-$1" ]] || { echo "test-windows: Xvfb did not start" >&2; exit 1; }
  display=":$(head -n1 "$work/display-$1")"
  # The pointer starts in the middle of the screen, where a fly that crawls
  # under it flies off; the tests expect it out of the way, in the corner.
  DISPLAY=$display timeout 60 xdotool mousemove 1023 767
}

# The first prefix, made by wineboot; the others are copies of it, made once
# its server has written the registry out and ended.
start_xvfb 0
export DISPLAY=$display WINEPREFIX="$work/prefix-0"
timeout 300 wineboot -i >/dev/null 2>&1
# As on a stock Windows, the interface fonts fall back on a font with Chinese
# glyphs (menus, message boxes); here the one setup.sh installs.
for face in Tahoma "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI"; do
  timeout 120 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v "$face" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
done
timeout 120 wineserver -w
# The prefix is some 700 MB, nearly all of it Wine's own programs and
# libraries, which nothing changes: the copies share those (hard links) and
# have their own of every other file.
for ((n = 1; n < desks; n++)); do
  cp -al "$work/prefix-0" "$work/prefix-$n"
  find "$work/prefix-$n" -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' \
    -o -iname '*.sys' -o -iname '*.ocx' -o -iname '*.acm' -o -iname '*.cpl' -o -iname '*.tlb' \
    -o -iname '*.ttf' -o -iname '*.ttc' -o -iname '*.fon' \) -exec sh -c \
    'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' sh {} +
  start_xvfb "$n"
done
display=":$(head -n1 "$work/display-0")"

# One server for each prefix for the whole run, started outside ctest's output
# pipes (a server started by a test would hold them open, and ctest would wait
# for it): without it every program run through wine starts a server of its own.
spec='{"version": {"major": 1, "minor": 0}, "local": [{"winedesk": ['
sep=
for ((n = 0; n < desks; n++)); do
  prefix="$work/prefix-$n"
  printf 'export WINEPREFIX=%q DISPLAY=%q\n' "$prefix" ":$(head -n1 "$work/display-$n")" >"$work/desk-$n.env"
  WINEPREFIX=$prefix setsid wineserver -p </dev/null >/dev/null 2>&1 &
  WINEPREFIX=$prefix DISPLAY=":$(head -n1 "$work/display-$n")" timeout 120 wine cmd /c exit >/dev/null 2>&1
  spec+="$sep{\"id\": \"$n\", \"slots\": 1}"
  sep=,
done
echo "$spec]}]}" >"$work/desks.json"
export BUZZMOTE_WINE_DESKS="$work"
# Outside a desk (test discovery, the tests that need none): the first.
export DISPLAY=$display WINEPREFIX="$work/prefix-0"

# The sprite keys the Linux build lists (libpng), for the Windows build (stb_image) to match.
keys="$top/build/tests/clFly/sprite_keys.txt"
if [[ -f "$keys" ]]; then
  export BUZZMOTE_SPRITE_KEYS="Z:$keys"
else
  echo "test-windows: $keys is missing (build the Linux tree first); the key test is skipped" >&2
fi

trap - ERR
cd "$build"
ctest --output-on-failure --timeout 300 --resource-spec-file "$work/desks.json" "$@"
