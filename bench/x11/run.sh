#!/usr/bin/env bash
# buzzmote against a minimal raw-xcb loop (xbench move) under one Xvfb, side
# by side in one run, with 5, 99 and 200 flies: client and X server CPU per
# fly-tick, ticks per second within a run, resident memory.
#
#   bash bench/x11/run.sh [BUILD_DIR]        (BENCH_SECONDS=10 per measurement)
#
# A fly-tick is one timer event of one fly, as each program counts them and
# prints on SIGUSR1 (buzzmote's ticks that do not move a fly, grooming frames
# and the first tick after a pause, count too); the moves column is what
# the root window's ConfigureNotify events showed of them, and gives the
# ticks per second within a run. Two modes, the same for both
# sides: "argb", with the compositing manager's selection owned by a stand-in
# that does not composite (so the windows are 32-bit ARGB, and no
# compositor's own work is counted), and "shaped", with no compositing
# manager (windows cut to their sprite's shape; 5 and 99 only). 200 flies: 95 from the settings (the count
# field stops at 99) and 21 times the tray menu's "add five", sent as the menu
# command message 0x8007 that the settings window takes from other processes.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
xbench=$build/bench/x11/xbench
buzzmote=$build/app/buzzmote
post=$build/app/buzzmote-post
seconds=${BENCH_SECONDS:-10}
for f in "$xbench" "$buzzmote" "$post"; do
  [[ -x $f ]] || { echo "bench: $f is not built" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "bench: Xvfb is not installed (Debian: xvfb)" >&2; exit 1; }

for n in $(seq 95 140); do
  [[ -e /tmp/.X$n-lock ]] || { display=:$n; break; }
done
work=$(mktemp -d)
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xpid=$!
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  kill "$xpid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 100); do "$xbench" count x >/dev/null 2>&1 && break; sleep 0.1; done

# CPU time in nanoseconds, all threads: the clock ticks of /proc/PID/stat
# (10 ms) would be too coarse for a few seconds of a light load.
cpu() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%.0f\n", ns}'; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
wait_for() {  # PREFIX COUNT
  for _ in $(seq 1200); do
    [[ $("$xbench" count "$1") -ge $2 ]] && return 0
    sleep 0.1
  done
  echo "bench: only $("$xbench" count "$1") of $2 windows $1 appeared" >&2
  return 1
}

# The fly-ticks that PID has counted so far; it prints them to LOG on SIGUSR1.
ticks() {  # PID LOG
  local before after
  before=$(grep -c 'timer events delivered' "$2" || true)
  kill -USR1 "$1"
  for _ in $(seq 100); do
    after=$(grep -c 'timer events delivered' "$2" || true)
    [[ $after -gt $before ]] && break
    sleep 0.02
  done
  grep 'timer events delivered' "$2" | tail -n 1 | awk '{print $2}'
}

# Prints: client_us server_us ticks_per_second rss_mb fly_ticks moves
measure() {  # PID PREFIX LOG
  sleep 2
  local c0 s0 c1 s1 t0 t1 windows moves rate
  t0=$(ticks "$1" "$3")
  c0=$(cpu "$1"); s0=$(cpu "$xpid")
  read -r windows moves rate < <(nice -n -10 "$xbench" watch "$seconds" "$2")
  c1=$(cpu "$1"); s1=$(cpu "$xpid")
  t1=$(ticks "$1" "$3")
  awk -v c=$((c1 - c0)) -v s=$((s1 - s0)) -v t=$((t1 - t0)) -v m="$moves" -v r="$rate" \
      -v kb="$(rss "$1")" \
      'BEGIN { if (t < 1) t = 1;
               printf "%.2f %.2f %.1f %.1f %d %d\n", c/1000/t, s/1000/t, r, kb/1024, t, m }'
}

results=()
for mode in argb shaped; do
cm=
if [[ $mode == argb ]]; then
  "$xbench" cm & cm=$!
  pids+=("$cm")
  sleep 0.5
fi
echo "mode: $mode"
printf '%-6s %-10s %12s %12s %10s %8s %10s %10s\n' flies program "client µs" "server µs" ticks/s \
  "RSS MB" fly-ticks moves
counts="5 99 200"
# Shaped windows saturate the software X server long before 200.
[[ $mode == shaped ]] && counts="5 99"
for n in $counts; do
  # buzzmote
  conf=$work/conf$n
  mkdir -p "$conf/BuzzmotePro"
  start=$(( n > 99 ? 95 : n ))
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"Flies"=dword:%08x\r\n"FlyAway"=dword:00000000\r\n"StartUp"=dword:00000000\r\n' \
    "$start" >"$conf/BuzzmotePro/registry.reg"
  XDG_CONFIG_HOME=$conf HOME=$conf "$buzzmote" hide >"$work/buzzmote$n.log" 2>&1 &
  bpid=$!
  pids+=("$bpid")
  wait_for frmPngFly "$start"
  for _ in $(seq $(( (n - start) / 5 ))); do "$post" 32775; done
  wait_for frmPngFly "$n"
  read -r bc bs br bm bticks bmoves < <(measure "$bpid" frmPngFly "$work/buzzmote$n.log")
  "$post" 1127 || true
  wait "$bpid" || true
  printf '%-6s %-10s %12s %12s %10s %8s %10s %10s\n' "$n" buzzmote "$bc" "$bs" "$br" "$bm" \
    "$bticks" "$bmoves"

  # the minimal loop
  "$xbench" move "$n" $((seconds + 30)) 2>"$work/xbench$n.log" &
  mpid=$!
  pids+=("$mpid")
  wait_for xbenchFly "$n"
  read -r mc ms mr mm mticks mmoves < <(measure "$mpid" xbenchFly "$work/xbench$n.log")
  kill "$mpid" 2>/dev/null || true
  wait "$mpid" 2>/dev/null || true
  printf '%-6s %-10s %12s %12s %10s %8s %10s %10s\n' "$n" minimal "$mc" "$ms" "$mr" "$mm" \
    "$mticks" "$mmoves"
  results+=("$(awk -v mode="$mode" -v n="$n" -v a="$bs" -v b="$ms" -v c="$bc" -v d="$mc" \
    'BEGIN { printf "%-6s %3d flies: server %.2fx, client %.2fx the minimal loop'"'"'s", mode, n, a/b, c/d }')")
done
[[ -n $cm ]] && { kill "$cm"; wait "$cm" 2>/dev/null || true; }
echo
done
echo
echo "buzzmote per fly-tick, against the minimal loop in the same run:"
printf '  %s\n' "${results[@]}"
