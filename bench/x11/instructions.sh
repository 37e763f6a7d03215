#!/usr/bin/env bash
# Instructions per on-screen move: buzzmote against `xbench replay` of a
# buzzmote-sim run with the same fly count and screen, for 5, 20 and 99
# flies, both under callgrind at the same time, each on an X server of its
# own started alike (Xvfb at 1280x800 with its own xcompmgr).
#
#   bash bench/x11/instructions.sh [BUILD_DIR]
#     BENCH_SECONDS=20  measured seconds, BENCH_WARM=30 seconds after both
#       programs' flies are up
#     BENCH_COUNTS="5 20 99"  BENCH_MODES="xcompmgr none"
#     BENCH_PROFILE=DIR  keep the callgrind files in DIR (callgrind_annotate)
#
# Instructions do not depend on how busy the machine is, which wall-clock
# CPU on a shared machine does by half. They are the user-space
# instructions of all threads (callgrind counts no kernel work), from the
# moment both programs' counting is switched on to the moment it is
# switched off; moves are the root window's ConfigureNotify events of each
# program's fly windows over the same seconds, as another client sees them.
# Under callgrind both programs run some 50 times slower: ticks come late,
# which costs buzzmote no more per move (a late timer gets one tick), and
# the replay serves every slot of its trace however late.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
xbench=$build/bench/x11/xbench
buzzmote=$build/app/buzzmote
sim=$build/app/buzzmote-sim
seconds=${BENCH_SECONDS:-20}
warm=${BENCH_WARM:-30}
counts=${BENCH_COUNTS:-5 20 99}
modes=${BENCH_MODES:-xcompmgr none}
profile=${BENCH_PROFILE:-}
screen=1280x800
for f in "$xbench" "$buzzmote" "$sim"; do
  [[ -x $f ]] || { echo "bench: $f is not built" >&2; exit 1; }
done
for p in Xvfb xcompmgr valgrind callgrind_control; do
  command -v $p >/dev/null || { echo "bench: $p is not installed" >&2; exit 1; }
done
[[ -z $profile ]] || mkdir -p "$profile"

source "$top/bench/x11/xservers.sh"
declare -A display cm
for side in a b; do
  start_xvfb "$side" "$screen"
  display[$side]=$xserver_display
done

registry() {  # FILE FLIES
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"Flies"=dword:%08x\r\n"FlyAway"=dword:00000000\r\n"StartUp"=dword:00000000\r\n' \
    "$2" >"$1"
}

# Waits, at most LIMIT seconds, until DISPLAY shows COUNT windows named PREFIX...
shown() {  # SIDE PREFIX COUNT LIMIT
  local end=$((SECONDS + $4))
  while ((SECONDS < end)); do
    [[ $(DISPLAY=${display[$1]} "$xbench" count "$2") -ge $3 ]] && return 0
    sleep 0.5
  done
  echo "bench: no $3 windows $2... on ${display[$1]} within $4 s" >&2
  return 1
}

# The instructions of a callgrind dump: its "totals:" line.
totals() {
  awk '/^totals:/ { t = $2 } END { print t + 0 }' "$1"
}

instrument() {  # on|off PID...
  local what=$1 p
  shift
  for p in "$@"; do timeout 60 callgrind_control -i "$what" "$p" >/dev/null; done
}

printf '%-9s %5s %16s %16s %10s %10s %8s\n' mode flies "Ir/move buzzmote" "Ir/move replay" ratio \
  "moves b/r" "wake b/r"
for mode in $modes; do
  if [[ $mode == xcompmgr ]]; then
    for side in a b; do
      DISPLAY=${display[$side]} xcompmgr >"$work/xcompmgr-$side.log" 2>&1 &
      cm[$side]=$!
      pids+=("${cm[$side]}")
    done
    sleep 0.5
  fi
  for n in $counts; do
    registry "$work/sim.reg" "$n"
    # The replay runs from its own start: its trace outlasts buzzmote's slow
    # start under callgrind and the measured seconds.
    "$sim" --seed 1 --seconds $((2 * (warm + seconds) + 120)) --screen "$screen" --work-area "$screen" \
      --registry "$work/sim.reg" --trace "$work/trace.jsonl"
    conf=$work/conf$n
    rm -rf "$conf"
    mkdir -p "$conf/BuzzmotePro"
    registry "$conf/BuzzmotePro/registry.reg" "$n"
    rm -f "$work"/cg-*
    DISPLAY=${display[a]} XDG_CONFIG_HOME="$conf" HOME="$conf" valgrind --tool=callgrind \
      --instr-atstart=no --callgrind-out-file="$work/cg-buzzmote" "$buzzmote" hide \
      >"$work/buzzmote.log" 2>&1 &
    pb=$!
    DISPLAY=${display[b]} valgrind --tool=callgrind --instr-atstart=no \
      --callgrind-out-file="$work/cg-replay" "$xbench" replay "$work/trace.jsonl" \
      >"$work/replay.log" 2>&1 &
    pr=$!
    pids+=("$pb" "$pr")
    shown a frmPngFly "$n" 180
    shown b xbenchFly 1 300
    # A sprite costs its first draw most; after a while the flies have met
    # the sprites they keep showing, and what is measured is the walk.
    sleep "$warm"
    DISPLAY=${display[a]} "$xbench" watch "$seconds" frmPngFly >"$work/watch-b" &
    wb=$!
    DISPLAY=${display[b]} "$xbench" watch "$seconds" xbenchFly >"$work/watch-r" &
    wr=$!
    wake0=$(cat /proc/"$pb"/task/*/status /dev/null | awk '/^voluntary_ctxt/ {n += $2} END {print n}')
    wakr0=$(cat /proc/"$pr"/task/*/status /dev/null | awk '/^voluntary_ctxt/ {n += $2} END {print n}')
    instrument on "$pb" "$pr"
    wait "$wb" "$wr"
    instrument off "$pb" "$pr"
    wake1=$(cat /proc/"$pb"/task/*/status /dev/null | awk '/^voluntary_ctxt/ {n += $2} END {print n}')
    wakr1=$(cat /proc/"$pr"/task/*/status /dev/null | awk '/^voluntary_ctxt/ {n += $2} END {print n}')
    timeout 120 callgrind_control -d "$pb" >/dev/null
    timeout 120 callgrind_control -d "$pr" >/dev/null
    kill -TERM "$pb" "$pr" 2>/dev/null || true
    wait "$pb" "$pr" 2>/dev/null || true
    # The dump asked for carries a number; the one at exit has none.
    fb=$(ls "$work"/cg-buzzmote.* | head -n 1)
    fr=$(ls "$work"/cg-replay.* | head -n 1)
    read -r _ mb _ <"$work/watch-b"
    read -r _ mr _ <"$work/watch-r"
    ib=$(totals "$fb")
    ir=$(totals "$fr")
    if [[ -n $profile ]]; then
      cp "$fb" "$profile/$mode-$n-buzzmote.callgrind"
      cp "$fr" "$profile/$mode-$n-replay.callgrind"
    fi
    awk -v mode="$mode" -v n="$n" -v ib="$ib" -v ir="$ir" -v mb="$mb" -v mr="$mr" \
      -v wb=$((wake1 - wake0)) -v wr=$((wakr1 - wakr0)) \
      'BEGIN { b = mb > 0 ? ib / mb : 0; r = mr > 0 ? ir / mr : 0
               printf "%-9s %5d %16.0f %16.0f %9.2fx %5d/%-5d %4d/%-4d\n", mode, n, b, r,
                 (r > 0 ? b / r : 0), mb, mr, wb, wr }'
  done
  if [[ $mode == xcompmgr ]]; then
    for side in a b; do
      kill "${cm[$side]}"
      wait "${cm[$side]}" 2>/dev/null || true
    done
  fi
done
