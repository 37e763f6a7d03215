#!/usr/bin/env bash
# buzzmote behind the screen saver: its wake-ups per second while the flies
# run and while the saver is on, the flies' moves while it is on, and their
# moves in the first second after it ends.
#
#   bash bench/x11/asleep.sh [BUILD_DIR]
#     BENCH_FLIES=20  BENCH_ASLEEP=20 (seconds)  BENCH_REPEATS=3
#
# One Xvfb at 1280x800 with xcompmgr; the saver is turned on and off from
# outside (`xbench saver`, as `xset s activate` / `xset s reset`). Wake-ups
# are the program's voluntary context switches, all threads; moves are the
# root window's ConfigureNotify events of the fly windows.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
xbench=$build/bench/x11/xbench
buzzmote=$build/app/buzzmote
flies=${BENCH_FLIES:-20}
asleep=${BENCH_ASLEEP:-20}
repeats=${BENCH_REPEATS:-3}
warm=3
awake=5
for f in "$xbench" "$buzzmote"; do
  [[ -x $f ]] || { echo "bench: $f is not built" >&2; exit 1; }
done
for p in Xvfb xcompmgr; do
  command -v $p >/dev/null || { echo "bench: $p is not installed" >&2; exit 1; }
done

source "$top/bench/x11/xservers.sh"

start_xvfb x 1280x800
export DISPLAY=$xserver_display
xcompmgr >"$work/xcompmgr.log" 2>&1 &
pids+=($!)

wakeups() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^voluntary_ctxt_switches/ {n += $2} END {print n + 0}' || true
}
now() { date +%s.%N; }
at() {  # sleeps until T0 + SECONDS
  sleep "$(awk -v t="$1" -v s="$2" -v n="$(now)" 'BEGIN { d = t + s - n; printf "%.3f\n", (d > 0 ? d : 0) }')"
}

conf=$work/conf
mkdir -p "$conf/BuzzmotePro"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"Flies"=dword:%08x\r\n"FlyAway"=dword:00000000\r\n"StartUp"=dword:00000000\r\n' \
  "$flies" >"$conf/BuzzmotePro/registry.reg"

printf '%5s %12s %13s %14s %17s\n' round "awake wu/s" "asleep wu/s" "moves asleep" "moves 1st second"
: >"$work/rows"
for round in $(seq "$repeats"); do
  on=$((warm + awake))
  from=$((on + 1))
  off=$((from + asleep))
  t0=$(now)
  "$xbench" watch $((off + 5)) frmPngFly "$from" "$off" >"$work/watch-asleep" &
  w1=$!
  "$xbench" watch $((off + 5)) frmPngFly "$off" $((off + 1)) >"$work/watch-after" &
  w2=$!
  XDG_CONFIG_HOME="$conf" HOME="$conf" "$buzzmote" hide >"$work/buzzmote.log" 2>&1 &
  pb=$!
  pids+=("$pb")
  at "$t0" "$warm"
  a0=$(wakeups "$pb")
  at "$t0" "$on"
  a1=$(wakeups "$pb")
  "$xbench" saver on
  at "$t0" "$from"
  s0=$(wakeups "$pb")
  at "$t0" "$off"
  s1=$(wakeups "$pb")
  "$xbench" saver off
  wait "$w1" "$w2"
  kill -TERM "$pb"
  wait "$pb" || true
  read -r _ _ _ asleepMoves <"$work/watch-asleep"
  read -r _ _ _ afterMoves <"$work/watch-after"
  awk -v r="$round" -v a=$((a1 - a0)) -v as="$awake" -v s=$((s1 - s0)) -v ss="$asleep" \
      -v m="$asleepMoves" -v f="$afterMoves" \
      'BEGIN { printf "%5d %12.1f %13.2f %14d %17d\n", r, a/as, s/ss, m, f }' | tee -a "$work/rows"
done
awk '{ a[NR] = $2; s[NR] = $3; m[NR] = $4; f[NR] = $5 }
     function median(v, n,   i, j, t) {
       for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
       return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
     }
     END { printf "%5s %12.1f %13.2f %14d %17d\n", "median", median(a, NR), median(s, NR), median(m, NR), median(f, NR) }' \
  "$work/rows"
