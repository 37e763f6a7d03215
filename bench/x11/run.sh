#!/usr/bin/env bash
# buzzmote against the least program that shows the same flies: for 5 (the
# default), 20 and 99 flies, with a real xcompmgr and with no compositing
# manager, buzzmote and `xbench replay` of a buzzmote-sim run with the same
# fly count and screen, measured over the same seconds.
#
#   bash bench/x11/run.sh [BUILD_DIR]
#     BENCH_SECONDS=10  measured seconds, after BENCH_WARM=3
#     BENCH_REPEATS=1   rounds; the two programs swap servers every round
#     BENCH_COUNTS="5 20 99"  BENCH_MODES="xcompmgr none"
#     BENCH_PROFILE=DIR  also record both programs with perf (linux-perf)
#       over the measured seconds, keep the recordings in DIR, and say
#       where each one's CPU went (bench/x11/parts.awk). perf costs each
#       program time at every wake-up, which lands in that run's figures
#       and draws their ratios towards 1: take ratios from a run without.
#
# The two run at the same time, each on an X server of its own started
# alike (Xvfb, and its own xcompmgr in that mode), so that what else the
# machine does in those seconds falls on both: on a shared virtual machine
# one program's CPU can differ by half from one run to the next, which
# ratios of runs made one after the other do not survive.
#
# Per second of wall time: client CPU, X server CPU, compositor CPU (% of
# one core, all threads, from /proc/PID/task/*/schedstat), wake-ups (the
# client's voluntary context switches, all threads), window moves as another
# client sees them (the root window's ConfigureNotify events), resident
# memory at the end, and late ticks (timer events served 10 ms or more after
# they fell due, as each program counts them on SIGUSR1).
#
# Checks:
# - the replay's moves: a watcher that outlives it must see exactly as many
#   as its trace has;
# - buzzmote's moves agree with the replay's within the spread of the flies'
#   pauses: a longer simulated run of the same fly count gives the standard
#   deviation s of the move rate over blocks of BENCH_SECONDS; two
#   independent runs differ by s*sqrt(2) in the mean, and |z| < 2 passes.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
xbench=$build/bench/x11/xbench
buzzmote=$build/app/buzzmote
sim=$build/app/buzzmote-sim
seconds=${BENCH_SECONDS:-10}
warm=${BENCH_WARM:-3}
repeats=${BENCH_REPEATS:-1}
counts=${BENCH_COUNTS:-5 20 99}
modes=${BENCH_MODES:-xcompmgr none}
screen=1280x800
for f in "$xbench" "$buzzmote" "$sim"; do
  [[ -x $f ]] || { echo "bench: $f is not built" >&2; exit 1; }
done
profile=${BENCH_PROFILE:-}
needed=(Xvfb xcompmgr)
[[ -n $profile ]] && needed+=(perf)
for p in "${needed[@]}"; do
  command -v $p >/dev/null || { echo "bench: $p is not installed" >&2; exit 1; }
done
# Debian's perf is a wrapper that fails without a tool for the running kernel.
[[ -z $profile ]] || perf --version >/dev/null 2>&1 ||
  { echo "bench: perf does not run here (Debian package linux-perf)" >&2; exit 1; }
[[ -z $profile ]] || mkdir -p "$profile"

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
declare -A display xpid cm
for side in a b; do
  exec 3>"$work/display-$side"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset >"$work/xvfb-$side.log" 2>&1 &
  xpid[$side]=$!
  pids+=("${xpid[$side]}")
  exec 3>&-
  for _ in $(seq 100); do [[ -s $work/display-$side ]] && break; sleep 0.1; done
  display[$side]=:$(cat "$work/display-$side")
  for _ in $(seq 100); do DISPLAY=${display[$side]} "$xbench" count x >/dev/null 2>&1 && break; sleep 0.1; done
  # Xvfb's pointer rests at the centre, where new flies appear: a fly that
  # crawls under it flees, which the simulated run does not know.
  DISPLAY=${display[$side]} "$xbench" corner
  cm[$side]=
done

cpu() {
  [[ -n $1 && -d /proc/$1 ]] || { echo 0; return; }
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%.0f\n", ns}' || true
}
wakeups() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^voluntary_ctxt_switches/ {n += $2} END {print n + 0}' || true
}
rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
now() { date +%s.%N; }
sleep_until() { sleep "$(awk -v t="$1" -v n="$(now)" 'BEGIN { d = t - n; printf "%.3f\n", (d > 0 ? d : 0) }')"; }

# What a program has counted so far, as it prints on SIGUSR1: "delivered late".
counted() {  # PID LOG
  local before after
  before=$(grep -c "late timer events" "$2" || true)
  kill -USR1 "$1"
  for _ in $(seq 100); do
    after=$(grep -c "late timer events" "$2" || true)
    [[ $after -gt $before ]] && break
    sleep 0.02
  done
  echo "$(grep "timer events delivered" "$2" | tail -n 1 | awk '{print $2}')" \
    "$(grep "late timer events" "$2" | tail -n 1 | awk '{print $2}')"
}

registry() {  # FILE FLIES
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"Flies"=dword:%08x\r\n"FlyAway"=dword:00000000\r\n"StartUp"=dword:00000000\r\n' \
    "$2" >"$1"
}

# Runs buzzmote on server $1 and the replay of $work/trace.jsonl on server
# $2 at the same time, and prints a line for each: client% server%
# compositor% wakeups/s moves/s rss_mb late_ticks ticks/s watched_moves_total
measure() {  # SIDE_OF_BUZZMOTE SIDE_OF_REPLAY CONF
  local sb=$1 sr=$2 conf=$3
  local t0 wb wr pb pr
  t0=$(now)
  DISPLAY=${display[$sb]} "$xbench" watch $((warm + seconds + 120)) frmPngFly "$warm" \
    $((warm + seconds)) >"$work/watch-b" &
  wb=$!
  DISPLAY=${display[$sr]} "$xbench" watch $((warm + seconds + 120)) xbenchFly "$warm" \
    $((warm + seconds)) >"$work/watch-r" &
  wr=$!
  sleep 0.3
  DISPLAY=${display[$sb]} XDG_CONFIG_HOME="$conf" HOME="$conf" "$buzzmote" hide \
    >"$work/buzzmote.log" 2>&1 &
  pb=$!
  DISPLAY=${display[$sr]} "$xbench" replay "$work/trace.jsonl" >"$work/replay.log" 2>&1 &
  pr=$!
  pids+=("$pb" "$pr")
  sleep_until "$(awk -v a="$t0" -v b="$warm" 'BEGIN { printf "%.3f", a + b }')"
  local -a before after
  sample() {
    echo "$(cpu "$pb") $(cpu "${xpid[$sb]}") $(cpu "${cm[$sb]}") $(wakeups "$pb")" \
      "$(cpu "$pr") $(cpu "${xpid[$sr]}") $(cpu "${cm[$sr]}") $(wakeups "$pr")"
  }
  local -a recorders=()
  if [[ -n $profile ]]; then
    local program pid
    for program in buzzmote replay; do
      pid=$pb
      [[ $program == replay ]] && pid=$pr
      perf record -q -e cpu-clock -c 250000 -p "$pid" \
        -o "$profile/$mode-$n-$round-$program.data" -- sleep "$seconds" >/dev/null 2>&1 &
      recorders+=($!)
    done
    echo "$mode-$n-$round" >>"$work/profiled"
  fi
  read -r -a before < <(sample)
  local db0 lb0 dr0 lr0 db1 lb1 dr1 lr1
  read -r db0 lb0 < <(counted "$pb" "$work/buzzmote.log")
  read -r dr0 lr0 < <(counted "$pr" "$work/replay.log")
  sleep_until "$(awk -v a="$t0" -v b="$((warm + seconds))" 'BEGIN { printf "%.3f", a + b }')"
  read -r -a after < <(sample)
  read -r db1 lb1 < <(counted "$pb" "$work/buzzmote.log")
  read -r dr1 lr1 < <(counted "$pr" "$work/replay.log")
  local kbb kbr
  kbb=$(rss "$pb")
  kbr=$(rss "$pr")
  kill -TERM "$pb"
  wait "$pb" "$pr" "${recorders[@]}" || true
  wait "$wb" "$wr"
  local row
  for row in "0 $db0 $db1 $lb0 $lb1 $kbb watch-b" "4 $dr0 $dr1 $lr0 $lr1 $kbr watch-r"; do
    set -- $row
    local i=$1 total between
    read -r _ total _ between <"$work/$7"
    awk -v c=$((after[i] - before[i])) -v s=$((after[i + 1] - before[i + 1])) \
        -v k=$((after[i + 2] - before[i + 2])) -v v=$((after[i + 3] - before[i + 3])) \
        -v m="$between" -v kb="$6" -v l=$(($5 - $4)) -v d=$(($3 - $2)) -v sec="$seconds" \
        -v total="$total" \
        'BEGIN { printf "%.2f %.2f %.2f %.0f %.0f %.1f %d %.0f %d\n",
                 c/1e7/sec, s/1e7/sec, k/1e7/sec, v/sec, m/sec, kb/1024, l, d/sec, total }'
  done
}

results=$work/results
: >"$results"
header() {
  printf '%-9s %5s %-9s %8s %8s %8s %9s %8s %7s %5s %8s\n' mode flies program "client%" \
    "server%" "comp%" wakeups/s moves/s "RSS MB" late ticks/s
}
header
for round in $(seq "$repeats"); do
# The servers swap roles every round, in case one of them is the faster.
sb=a sr=b
(( round % 2 == 0 )) && sb=b sr=a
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
    "$sim" --seed "$round" --seconds $((warm + seconds + 5)) --screen "$screen" \
      --work-area "$screen" --registry "$work/sim.reg" --trace "$work/trace.jsonl"
    registry "$work/sim.reg" "$n"
    "$sim" --seed $((round + 1000)) --seconds $((warm + 20 * seconds)) --screen "$screen" \
      --work-area "$screen" --registry "$work/sim.reg" --trace "$work/long.jsonl"
    read -r _ _ spread < <("$xbench" spread "$work/long.jsonl" "$warm" "$seconds")
    rm -f "$work/long.jsonl"
    conf=$work/conf$n
    rm -rf "$conf"
    mkdir -p "$conf/BuzzmotePro"
    registry "$conf/BuzzmotePro/registry.reg" "$n"
    { read -r -a b; read -r -a r; } < <(measure "$sb" "$sr" "$conf")
    # The replay's honesty: everything it sent arrived as a move.
    traced=$(sed -n 's/.*moves its windows \([0-9]*\) times.*/\1/p' "$work/replay.log")
    if [[ $traced != "${r[8]}" ]]; then
      echo "bench: the replay's trace moves its windows $traced times, a watcher saw ${r[8]}" >&2
      exit 1
    fi
    for program in buzzmote replay; do
      if [[ $program == buzzmote ]]; then row=("${b[@]}"); else row=("${r[@]}"); fi
      printf '%-9s %5s %-9s %8s %8s %8s %9s %8s %7s %5s %8s\n' "$mode" "$n" "$program" \
        "${row[0]}" "${row[1]}" "${row[2]}" "${row[3]}" "${row[4]}" "${row[5]}" "${row[6]}" "${row[7]}"
    done
    echo "$mode $n $round ${b[*]} ${r[*]} $spread" >>"$results"
  done
  if [[ $mode == xcompmgr ]]; then
    for side in a b; do
      kill "${cm[$side]}"
      wait "${cm[$side]}" 2>/dev/null || true
      cm[$side]=
    done
  fi
done
done

echo
echo "buzzmote against the replay in the same run (one line a round):"
printf '%-9s %5s %8s %15s %10s %26s %8s\n' mode flies client "server+comp" wakeups \
  "moves/s (z = diff/(s*√2))" "late"
awk '{
  mode = $1; n = $2
  bc = $4; bs = $5; bk = $6; bw = $7; bm = $8; bl = $10
  rc = $13; rs = $14; rk = $15; rw = $16; rm = $17; rl = $19
  s = $22
  z = (s > 0) ? (bm - rm) / (s * sqrt(2)) : 0
  client = (rc > 0) ? bc / rc : 0
  server = (rs + rk > 0) ? (bs + bk) / (rs + rk) : 0
  wake = (rw > 0) ? bw / rw : 0
  verdict = (z < 2 && z > -2) ? "" : " DISAGREE"
  printf "%-9s %5d %7.2fx %14.2fx %9.2fx %8.0f vs %.0f (z %+.1f%s) %4d/%d\n", mode, n,
    client, server, wake, bm, rm, z, verdict, bl, rl
}' "$results"

# Across rounds, the middle of each figure: the machine is shared, and one
# round's ratio can be far off. The client's CPU is also given per on-screen
# move, which takes out how busy this round's flies happened to be.
echo
echo "medians over $repeats round(s): buzzmote / replay"
printf '%-9s %5s %8s %17s %9s %12s %8s %11s %7s %9s\n' mode flies "client%" "ratio (range)" \
  "per move" "server+comp" wakeups "moves/s" "RSS MB" "late/s"
awk -v sec="$seconds" '
  function median(list,    a, n, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  {
    k = $1 " " $2
    if (!(k in seen)) { seen[k] = 1; keys[++nk] = k }
    bc[k] = bc[k] " " $4; cr[k] = cr[k] " " ($13 > 0 ? $4 / $13 : 0)
    pm[k] = pm[k] " " ($13 > 0 && $8 > 0 ? ($4 / $8) / ($13 / $17) : 0)
    ratio = $13 > 0 ? $4 / $13 : 0
    if (!(k in lo) || ratio < lo[k]) lo[k] = ratio
    if (!(k in hi) || ratio > hi[k]) hi[k] = ratio
    sr[k] = sr[k] " " ($14 + $15 > 0 ? ($5 + $6) / ($14 + $15) : 0)
    wr[k] = wr[k] " " ($16 > 0 ? $7 / $16 : 0)
    bm[k] = bm[k] " " $8; rm[k] = rm[k] " " $17; rss[k] = rss[k] " " $9
    bl[k] = bl[k] " " $10 / sec; rl[k] = rl[k] " " $19 / sec
  }
  END {
    for (i = 1; i <= nk; i++) {
      k = keys[i]; split(k, f, " ")
      printf "%-9s %5s %8.2f %5.2fx (%.2f-%.2f) %8.2fx %11.2fx %7.2fx %5.0f/%-5.0f %7.1f %4.1f/%-4.1f\n",
        f[1], f[2], median(bc[k]), median(cr[k]), lo[k], hi[k], median(pm[k]), median(sr[k]),
        median(wr[k]), median(bm[k]), median(rm[k]), median(rss[k]), median(bl[k]), median(rl[k])
    }
  }' "$results"

[[ -n $profile ]] || exit 0
echo
echo "where the CPU went, % of one core (perf, a sample per 250 us of CPU; each"
echo "sample counts where it ran, not who called):"
while read -r tag; do
  for program in buzzmote replay; do
    perf script -F ip,sym,dso -i "$profile/$tag-$program.data" 2>/dev/null |
      awk -v seconds="$seconds" -f "$top/bench/x11/parts.awk" >"$work/parts-$program"
  done
  echo "$tag (mode-flies-round)"
  printf '  %8s %8s\n' buzzmote replay
  awk '{ cpu = $1; $1 = ""; part = substr($0, 2); parts[part] = 1; value[FILENAME, part] = cpu }
    END {
      b = ARGV[1]; r = ARGV[2]
      for (part in parts)
        if (part != "total") printf "  %8.3f %8.3f  %s\n", value[b, part], value[r, part], part | "sort -rn"
      close("sort -rn")
      printf "  %8.3f %8.3f  total\n", value[b, "total"], value[r, "total"]
    }' "$work/parts-buzzmote" "$work/parts-replay"
done <"$work/profiled"
