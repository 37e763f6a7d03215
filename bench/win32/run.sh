#!/usr/bin/env bash
# buzzmote.exe against a minimal Win32 loop (minimal_loop.exe) under one
# Xvfb and one Wine, side by side in one run, with 5 and 99 flies: CPU per
# on-screen move and per fly-tick (the exe, wineserver and the X server),
# moves and ticks per second, resident memory. It reports; it gates nothing.
#
#   bash bench/win32/run.sh [WINDOWS_BUILD_DIR] [LINUX_BUILD_DIR]
#        (BENCH_SECONDS=10 per measurement; BENCH_WAIT=600 at most for the
#        windows to appear)
#
# The two sides do not do the same work on screen, so both are counted from
# the outside the same way:
# - moves: every change of position of one of the side's windows that the
#   X server reports (ConfigureNotify on the root, counted by xbench watch
#   from the Linux build); "moves/s" is all of them per second, and
#   "ticks/s" the rate at which one window's moves follow each other within
#   a run (the timer rate a fly really gets);
# - buzzmote's flies crawl in runs, pause for up to 6 s and groom in place,
#   so only part of them move at any moment, while the minimal loop moves
#   every window on every tick: the per-move figures compare like with like,
#   the per-fly-tick figures do not;
# - fly-ticks: the minimal loop counts its timer events itself; buzzmote's
#   are not visible from outside, so for it the column shows its moves in
#   brackets, and its per-fly-tick CPU is per move;
# - moving: how many of the side's windows moved at all while measured.
# CPU is the sum over all threads (schedstat, ns) of the exe, the prefix's
# wineserver and Xvfb over the measured seconds; RSS is the exe's.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
winbuild=${1:-$top/build-win}
build=${2:-$top/build}
seconds=${BENCH_SECONDS:-10}
buzzmote=$winbuild/app/buzzmote.exe
post=$winbuild/app/buzzmote-post.exe
loop=$winbuild/bench/win32/minimal_loop.exe
xbench=$build/bench/x11/xbench
for f in "$buzzmote" "$post" "$loop" "$xbench"; do
  [[ -e $f ]] || { echo "bench: $f is not built" >&2; exit 1; }
done
for tool in Xvfb wine wineserver; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
xpid=
spid=
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [[ -n $spid ]] && { WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; }
  [[ -n $xpid ]] && kill "$xpid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xpid=$!
exec 5>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# One server for the whole run, ours to measure.
wineserver -f -p </dev/null >/dev/null 2>&1 &
spid=$!
pids+=("$spid")
wineboot -i >/dev/null 2>&1
wine cmd /c exit >/dev/null 2>&1 || true

cpu() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%.0f\n", ns}'; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
# Under Wine each window costs the busy loop enough that 99 of them can take
# minutes to appear on a loaded machine; after BENCH_WAIT seconds the
# measurement goes on with the windows there are, and says so.
wait_for() {  # PREFIX COUNT
  local deadline=$((SECONDS + ${BENCH_WAIT:-600})) have=0
  while ((SECONDS < deadline)); do
    have=$("$xbench" count "$1")
    ((have >= $2)) && return 0
    sleep 0.2
  done
  echo "bench: only $have of $2 windows $1 appeared within ${BENCH_WAIT:-600} s" >&2
}
# The minimal loop's timer events so far, from the lines it prints.
loop_ticks() { tr -d '\r' <"$1" | grep '^ticks ' | tail -n 1 | awk '{print $2}'; }

# Prints: exe_us server_us x_us total_us_per_move ticks_per_s moves_per_s rss_mb fly_ticks moves
#         windows_that_moved
measure() {  # PID PREFIX TICKLOG(or -)
  sleep 2
  local e0 w0 x0 e1 w1 x1 t0=0 t1=0 windows moves rate
  [[ $3 != - ]] && t0=$(loop_ticks "$3")
  e0=$(cpu "$1"); w0=$(cpu "$spid"); x0=$(cpu "$xpid")
  read -r windows moves rate < <(nice -n -10 "$xbench" watch "$seconds" "$2")
  e1=$(cpu "$1"); w1=$(cpu "$spid"); x1=$(cpu "$xpid")
  [[ $3 != - ]] && t1=$(loop_ticks "$3")
  awk -v e=$((e1 - e0)) -v w=$((w1 - w0)) -v x=$((x1 - x0)) -v t=$((t1 - t0)) -v m="$moves" \
      -v r="$rate" -v s="$seconds" -v kb="$(rss "$1")" -v wn="$windows" \
      'BEGIN { if (t < 1) t = m; if (t < 1) t = 1; mm = m < 1 ? 1 : m;
               printf "%.1f %.1f %.1f %.1f %.1f %.0f %.1f %d %d %d\n",
                      e/1000/t, w/1000/t, x/1000/t, (e+w+x)/1000/mm, r, m/s, kb/1024, t, m, wn }'
}

row() { printf '%-6s %-9s %10s %10s %10s %12s %8s %8s %7s %10s %8s %8s\n' "$@"; }
row flies program "exe µs" "wsrv µs" "Xvfb µs" "all µs/move" ticks/s moves/s "RSS MB" \
  fly-ticks moves moving
results=()
for n in 5 99; do
  wine reg add 'HKCU\Software\BuzzmotePro' /v Flies /t REG_DWORD /d "$n" /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\BuzzmotePro' /v FlyAway /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\BuzzmotePro' /v StartUp /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wine "$buzzmote" hide >"$work/buzzmote$n.log" 2>&1 &
  bpid=$!
  pids+=("$bpid")
  wait_for frmPngFly "$n"
  read -r be bw bx bm br bv bk bt bn bw2 < <(measure "$bpid" frmPngFly -)
  wine "$post" >/dev/null 2>&1 || true
  for _ in $(seq 100); do kill -0 "$bpid" 2>/dev/null || break; sleep 0.1; done
  kill "$bpid" 2>/dev/null || true
  wait "$bpid" 2>/dev/null || true
  row "$n" buzzmote "$be" "$bw" "$bx" "$bm" "$br" "$bv" "$bk" "($bt)" "$bn" "$bw2"

  wine "$loop" "$n" $((seconds + 30)) >"$work/loop$n.log" 2>&1 &
  lpid=$!
  pids+=("$lpid")
  wait_for minimalFly "$n"
  read -r me mw mx mm mr mv mk mt mn mw2 < <(measure "$lpid" minimalFly "$work/loop$n.log")
  kill "$lpid" 2>/dev/null || true
  wait "$lpid" 2>/dev/null || true
  row "$n" minimal "$me" "$mw" "$mx" "$mm" "$mr" "$mv" "$mk" "$mt" "$mn" "$mw2"
  results+=("$(awk -v n="$n" -v a="$bm" -v b="$mm" -v c="$br" -v d="$mr" -v e="$bk" -v f="$mk" \
    'BEGIN { printf "%3d flies: CPU per move %.2fx, ticks/s %.2fx, RSS %.2fx the minimal loop'"'"'s",
             n, a/b, (d > 0 ? c/d : 0), e/f }')")
done
echo
echo "buzzmote.exe against the minimal loop in the same run (all µs/move: exe + wineserver + Xvfb):"
printf '  %s\n' "${results[@]}"
