#!/usr/bin/env bash
# Takes the README's pictures on a virtual X server: flies on a desktop
# (docs/flies.png, with a compositing manager) and the settings window
# (docs/settings.png).
#   bash tools/x11-screenshots.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
for n in $(seq 95 140); do [[ -e /tmp/.X$n-lock ]] || { display=:$n; break; }; done
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb "$display" -screen 0 960x600x24 -nolisten tcp -noreset >/dev/null 2>&1 & pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do "$build/bench/x11/xbench" count x >/dev/null 2>&1 && break; sleep 0.1; done
"$build/bench/x11/xbench" root
xcompmgr >/dev/null 2>&1 & pids+=($!)
sleep 0.5
mkdir -p "$work/BuzzmotePro"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"Flies"=dword:0000000c\r\n"FlyAway"=dword:00000000\r\n' \
  >"$work/BuzzmotePro/registry.reg"
XDG_CONFIG_HOME=$work HOME=$work "$build/app/buzzmote" >"$work/log" 2>&1 & pids+=($!)
sleep 9
import -window root "$top/docs/flies.png"
# The settings window, as the tray menu's first item shows it.
"$build/app/buzzmote-post" 32768
sleep 1.5
geometry=$(xwininfo -name "Buzzmote 1.5" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
  /Width/ {w=$NF} /Height/ {h=$NF} END {printf "%dx%d+%d+%d", w, h, x, y}')
import -window root -crop "$geometry" +repage "$top/docs/settings.png"
"$build/app/buzzmote-post" 1127
echo "wrote docs/flies.png and docs/settings.png"
