#!/usr/bin/env bash
# Takes the README's picture of flies on a desktop (docs/flies.png) on a
# virtual X server with a compositing manager. The settings window's pictures
# come from its own test under a window manager (see the README).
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
"$build/app/buzzmote-post" 1127
echo "wrote docs/flies.png"
