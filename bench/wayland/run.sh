#!/usr/bin/env bash
# buzzmote's flies as its own Wayland surfaces against the same program
# through Xwayland, on sway 1.7 headless (pixman), for 5 and 99 flies: CPU
# of the program and of the compositor (sway, and Xwayland where it runs)
# per on-screen move.
#
#   bash bench/wayland/run.sh [BUILD_DIR]
#     BENCH_SECONDS=10  measured seconds, after BENCH_WARM=3
#     BENCH_REPEATS=1   rounds; the two ways swap compositors every round
#     BENCH_COUNTS="5 99"
#     BENCH_KEEP=DIR    keeps the logs of the last measurement
#
# The two run at the same time, each on a sway of its own started alike
# (with the same opaque window of the tests' own under the flies), so that
# what else the machine does in those seconds falls on both; see
# bench/x11/run.sh for why ratios of runs made one after the other do not
# hold on a shared machine. sway refuses to run as root: as root, the script
# runs itself as an unprivileged user.
#
# Moves are counted as the compositor is asked for them:
# - through Xwayland, the fly windows' moves as another X client sees them
#   (the root window's ConfigureNotify events, bench/x11's `xbench watch`);
# - native, the layer surfaces' set_margin and the subsurfaces' set_position
#   requests, counted by a relay between the program and sway
#   (bench/wayland/wlmoves.cpp) that passes everything on unchanged. The
#   relay's own CPU is not counted; it adds a hop to each of the program's
#   messages, which the Xwayland side does not have.
# Ticks: the timer events each program delivered, and of those the late ones
# (a frame or more after due), as it says on SIGUSR1.
# CPU is % of one core over the measured seconds, all threads, from
# /proc/PID/task/*/schedstat; per move in microseconds.
set -euo pipefail

if [[ ${1:-} != --inside ]]; then
  top=$(cd "$(dirname "$0")/../.." && pwd)
  build=$(cd "${1:-$top/build}" && pwd)
  programs=("$build/app/buzzmote" "$build/bench/wayland/wlmoves" "$build/bench/x11/xbench"
    "$build/tests/wayland/click_logger")
  for f in "${programs[@]}"; do
    [[ -x $f ]] || { echo "bench: $f is not built" >&2; exit 1; }
  done
  for tool in sway swaymsg Xwayland dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is not installed" >&2; exit 1; }
  done
  work=$(mktemp -d /tmp/bench-wayland.XXXXXX)
  trap '[[ -n ${BENCH_KEEP:-} ]] && cp -r "$work" "$BENCH_KEEP"; rm -rf "$work"' EXIT
  mkdir "$work/bin"
  cp "${programs[@]}" "$0" "$work/bin/"
  if [[ $(id -u) -eq 0 ]]; then
    user=buzzmote-test
    # (Another test may make the same user at the same moment.)
    id "$user" >/dev/null 2>&1 || useradd --system --no-create-home "$user" || id "$user" >/dev/null
    chown -R "$user" "$work"
    runuser -u "$user" -- env BENCH_SECONDS="${BENCH_SECONDS:-}" BENCH_WARM="${BENCH_WARM:-}" \
      BENCH_REPEATS="${BENCH_REPEATS:-}" BENCH_COUNTS="${BENCH_COUNTS:-}" \
      bash "$work/bin/run.sh" --inside "$work"
  else
    bash "$work/bin/run.sh" --inside "$work"
  fi
  exit
fi

work=$2
bin=$work/bin
seconds=${BENCH_SECONDS:-10}
warm=${BENCH_WARM:-3}
repeats=${BENCH_REPEATS:-1}
counts=${BENCH_COUNTS:-5 99}
[[ -n $seconds ]] || seconds=10
[[ -n $warm ]] || warm=3
[[ -n $repeats ]] || repeats=1
[[ -n $counts ]] || counts="5 99"

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
waitfor() { # waitfor TENTHS COMMAND...
  local n=$1
  shift
  for _ in $(seq "$n"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
export LC_ALL=C.UTF-8 NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY DISPLAY SWAYSOCK
# A session bus of the bench's own that starts no services: without one, the
# program's look for a tray would start a bus and services the desktop's
# way, which outlive the bench.
cat >"$work/bus.conf" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile >"$work/bus.log" 2>&1 &
pids+=($!)
waitfor 100 test -S "$work/bus" || { echo "bench: no session bus" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus

# Two sways started alike, each with its own runtime directory, X display
# and opaque window under the flies.
declare -A run wl xd sway
for side in a b; do
  run[$side]=$work/run-$side
  mkdir -m 700 "${run[$side]}"
  mkdir -p "$work/home-$side/.config/sway"
  cat >"$work/home-$side/.config/sway/config" <<'EOF'
output HEADLESS-1 resolution 1280x800 position 0 0
xwayland enable
default_border none
EOF
  HOME=$work/home-$side XDG_RUNTIME_DIR=${run[$side]} WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$work/home-$side/.config/sway/config" >"$work/sway-$side.log" 2>&1 &
  sway[$side]=$!
  pids+=("${sway[$side]}")
  waitfor 200 compgen -G "${run[$side]}/sway-ipc.*" || { echo "bench: sway did not start" >&2; exit 1; }
  wl[$side]=$(find "${run[$side]}" -maxdepth 1 -name 'wayland-[0-9]*' ! -name '*.lock' \
    -printf '%f\n' | head -1)
  SWAYSOCK=$(compgen -G "${run[$side]}/sway-ipc.*" | head -1) XDG_RUNTIME_DIR=${run[$side]} \
    swaymsg -q exec "echo \$DISPLAY > $work/xdisplay-$side"
  waitfor 100 test -s "$work/xdisplay-$side" || { echo "bench: no Xwayland" >&2; exit 1; }
  xd[$side]=$(cat "$work/xdisplay-$side")
  XDG_RUNTIME_DIR=${run[$side]} WAYLAND_DISPLAY=${wl[$side]} "$bin/click_logger" \
    >"$work/logger-$side.log" 2>&1 &
  pids+=($!)
  waitfor 100 grep -q "^shown 1280 800$" "$work/logger-$side.log" ||
    { echo "bench: the window under the flies did not show" >&2; exit 1; }
done

cpu() { # ns of CPU of the processes given, all threads
  local p total=0 ns
  for p in "$@"; do
    [[ -n $p && -d /proc/$p ]] || continue
    ns=$(cat /proc/"$p"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%.0f\n", ns}')
    total=$((total + ${ns:-0}))
  done
  echo "$total"
}
xwayland_of() { # the Xwayland serving X display $1 (sway starts it detached from itself)
  { ps -o pid=,args= -u "$(id -u)" || true; } |
    awk -v d="$1" '$2 ~ /Xwayland$/ { for (i = 3; i <= NF; i++) if ($i == d) print $1 }'
}
now() { date +%s.%N; }
sleep_until() { sleep "$(awk -v t="$1" -v n="$(now)" 'BEGIN { d = t - n; printf "%.3f\n", (d > 0 ? d : 0) }')"; }
registry() { # FILE FLIES
  mkdir -p "$(dirname "$1")"
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"Flies"=dword:%08x\r\n"FlyAway"=dword:00000000\r\n"StartUp"=dword:00000000\r\n' \
    "$2" >"$1"
}
counted() { # PID LOG: timer events delivered and late so far, as the program says on SIGUSR1
  local before
  before=$(grep -c "late timer events" "$2" || true)
  kill -USR1 "$1"
  for _ in $(seq 100); do
    [[ $(grep -c "late timer events" "$2" || true) -gt $before ]] && break
    sleep 0.02
  done
  echo "$(grep "timer events delivered" "$2" | tail -1 | awk '{print $2}')" \
    "$(grep "late timer events" "$2" | tail -1 | awk '{print $2}')"
}
relay_moves() { # what the relay has counted so far
  local before
  before=$(grep -c " moves$" "$work/relay.log" || true)
  kill -USR1 "$relay"
  for _ in $(seq 100); do
    [[ $(grep -c " moves$" "$work/relay.log" || true) -gt $before ]] && break
    sleep 0.02
  done
  grep " moves$" "$work/relay.log" | tail -1 | awk '{print $1}'
}

# Runs both ways at once, native on side $1 and Xwayland on side $2, with N
# flies; prints a line for each: way program_ns sway_ns xwayland_ns moves
measure() { # NATIVE_SIDE X_SIDE N
  local sn=$1 sx=$2 n=$3 t0 watcher relay pn px
  rm -rf "$work/conf-n" "$work/conf-x"
  registry "$work/conf-n/BuzzmotePro/registry.reg" "$n"
  registry "$work/conf-x/BuzzmotePro/registry.reg" "$n"
  rm -f "${run[$sn]}/wlmoves" "$work/relay.log"
  XDG_RUNTIME_DIR=${run[$sn]} WAYLAND_DISPLAY=${wl[$sn]} "$bin/wlmoves" wlmoves \
    >"$work/relay.log" 2>&1 &
  relay=$!
  pids+=("$relay")
  waitfor 100 grep -q listening "$work/relay.log"
  t0=$(now)
  DISPLAY=${xd[$sx]} "$bin/xbench" watch $((warm + seconds + 120)) frmPngFly "$warm" \
    $((warm + seconds)) >"$work/watch" &
  watcher=$!
  sleep 0.3
  HOME=$work/conf-n XDG_CONFIG_HOME=$work/conf-n XDG_RUNTIME_DIR=${run[$sn]} \
    WAYLAND_DISPLAY=wlmoves DISPLAY=${xd[$sn]} BUZZMOTE_PLATFORM=wayland \
    "$bin/buzzmote" hide >"$work/native.log" 2>&1 &
  pn=$!
  HOME=$work/conf-x XDG_CONFIG_HOME=$work/conf-x XDG_RUNTIME_DIR=${run[$sx]} \
    WAYLAND_DISPLAY=${wl[$sx]} DISPLAY=${xd[$sx]} BUZZMOTE_PLATFORM=x11 \
    "$bin/buzzmote" hide >"$work/xwayland.log" 2>&1 &
  px=$!
  pids+=("$pn" "$px")
  sleep_until "$(awk -v a="$t0" -v b="$warm" 'BEGIN { printf "%.3f", a + b }')"
  local xn xx m0 m1
  xn=$(xwayland_of "${xd[$sn]}")
  xx=$(xwayland_of "${xd[$sx]}")
  local -a before after
  read -r -a before <<<"$(cpu "$pn") $(cpu "${sway[$sn]}") $(cpu $xn) $(cpu "$px") $(cpu "${sway[$sx]}") $(cpu $xx)"
  m0=$(relay_moves)
  local tn0 ln0 tx0 lx0 tn1 ln1 tx1 lx1
  read -r tn0 ln0 < <(counted "$pn" "$work/native.log")
  read -r tx0 lx0 < <(counted "$px" "$work/xwayland.log")
  sleep_until "$(awk -v a="$t0" -v b="$((warm + seconds))" 'BEGIN { printf "%.3f", a + b }')"
  read -r -a after <<<"$(cpu "$pn") $(cpu "${sway[$sn]}") $(cpu $xn) $(cpu "$px") $(cpu "${sway[$sx]}") $(cpu $xx)"
  m1=$(relay_moves)
  read -r tn1 ln1 < <(counted "$pn" "$work/native.log")
  read -r tx1 lx1 < <(counted "$px" "$work/xwayland.log")
  kill -TERM "$pn" "$px" 2>/dev/null || true
  wait "$pn" "$px" || true
  wait "$watcher" || true
  kill -TERM "$relay"
  wait "$relay" || true
  local watched
  read -r _ _ _ watched <"$work/watch"
  # A program whose flies stopped measured nothing after that: say why.
  ((m1 > m0)) || echo "bench: $n flies, native: no moves; it said: $(tail -1 "$work/native.log")" >&2
  ((watched > 0)) ||
    echo "bench: $n flies, through Xwayland: no moves; it said: $(tail -1 "$work/xwayland.log")" >&2
  echo "native $((after[0] - before[0])) $((after[1] - before[1])) $((after[2] - before[2])) $((m1 - m0))" \
    "$((tn1 - tn0)) $((ln1 - ln0))"
  echo "xwayland $((after[3] - before[3])) $((after[4] - before[4])) $((after[5] - before[5])) $watched" \
    "$((tx1 - tx0)) $((lx1 - lx0))"
}

results=$work/results
: >"$results"
printf '%5s %-9s %9s %8s %10s %8s %14s %16s %8s %7s\n' flies way "program%" "sway%" "Xwayland%" \
  moves/s "program us/mv" "compositor us/mv" ticks/s late/s
for round in $(seq "$repeats"); do
  sn=a sx=b
  ((round % 2 == 0)) && sn=b sx=a
  for n in $counts; do
    measure "$sn" "$sx" "$n" >"$work/measured"
    while read -r way p s x m t l; do
      awk -v n="$n" -v w="$way" -v p="$p" -v s="$s" -v x="$x" -v m="$m" -v t="$t" -v l="$l" \
        -v sec="$seconds" 'BEGIN {
        printf "%5d %-9s %9.2f %8.2f %10.2f %8.0f %14.1f %16.1f %8.0f %7.1f\n", n, w, p / 1e7 / sec,
          s / 1e7 / sec, x / 1e7 / sec, m / sec, (m > 0 ? p / 1e3 / m : 0),
          (m > 0 ? (s + x) / 1e3 / m : 0), t / sec, l / sec
      }'
      echo "$n $round $way $p $s $x $m" >>"$results"
    done <"$work/measured"
  done
done

echo
echo "native / through Xwayland, medians over $repeats round(s):"
printf '%5s %16s %16s %12s %10s\n' flies "program per move" "compositor per move" "program/s" moves/s
awk '
  function median(list,    a, n, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { key = $1 " " $2; p[key, $3] = $4; c[key, $3] = $5 + $6; m[key, $3] = $7; if (!($1 in seen)) { seen[$1] = 1; order[++k] = $1 }
    if ($3 == "native") rounds[$1] = rounds[$1] " " $2 }
  END {
    for (i = 1; i <= k; i++) {
      n = order[i]; split(substr(rounds[n], 2), r, " "); pm = cm = ps = ms = ""
      for (j in r) {
        key = n " " r[j]
        if (m[key, "native"] > 0 && m[key, "xwayland"] > 0 && p[key, "xwayland"] > 0) {
          pm = pm " " (p[key, "native"] / m[key, "native"]) / (p[key, "xwayland"] / m[key, "xwayland"])
          cm = cm " " (c[key, "native"] / m[key, "native"]) / (c[key, "xwayland"] / m[key, "xwayland"])
          ps = ps " " p[key, "native"] / p[key, "xwayland"]
          ms = ms " " m[key, "native"] / m[key, "xwayland"]
        }
      }
      if (pm == "") { printf "%5d  no moves counted on one side\n", n; continue }
      printf "%5d %15.2fx %15.2fx %11.2fx %9.2fx\n", n, median(pm), median(cm), median(ps), median(ms)
    }
  }' "$results"
