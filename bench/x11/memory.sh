#!/usr/bin/env bash
# buzzmote's resident memory against the least Qt program with a tray icon
# and a menu (least-tray), side by side on one X server (Xvfb at 1280x800,
# xcompmgr, trayer as the tray), each with its icon in the tray, buzzmote
# with 5 flies.
#
#   bash bench/x11/memory.sh [BUILD_DIR]
#     BENCH_FLIES=5  BENCH_SETTLE=10 (seconds before the reading)
#     BENCH_REPEATS=3
#
# Prints each program's RSS and PSS (smaps_rollup), their ratio, and where
# the resident pages are: anonymous memory (the heap, thread stacks, what
# the libraries allocate) and each mapped file, with what buzzmote has
# beyond least-tray per mapping, largest first.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
buzzmote=$build/app/buzzmote
least=$build/bench/x11/least-tray
xbench=$build/bench/x11/xbench
flies=${BENCH_FLIES:-5}
settle=${BENCH_SETTLE:-10}
repeats=${BENCH_REPEATS:-3}
for f in "$buzzmote" "$least" "$xbench"; do
  [[ -x $f ]] || { echo "bench: $f is not built" >&2; exit 1; }
done
for p in Xvfb xcompmgr trayer; do
  command -v $p >/dev/null || { echo "bench: $p is not installed" >&2; exit 1; }
done

source "$top/bench/x11/xservers.sh"

start_xvfb x 1280x800
export DISPLAY=$xserver_display
xcompmgr >"$work/xcompmgr.log" 2>&1 &
pids+=($!)
trayer --edge bottom --align right --widthtype request --height 32 --SetDockType true \
  --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)
sleep 1

conf=$work/conf
mkdir -p "$conf/BuzzmotePro"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"Flies"=dword:%08x\r\n"FlyAway"=dword:00000000\r\n"StartUp"=dword:00000000\r\n' \
  "$flies" >"$conf/BuzzmotePro/registry.reg"

# Resident kB per mapping of PID: "kB name", anonymous mappings as [anon].
mappings() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / { name = NF >= 6 ? $6 : "[anon]"; if (name ~ /^\[(stack|heap)/) name = "[anon]" }
       /^Rss:/ { kb[name] += $2 }
       END { for (n in kb) print kb[n], n }' "/proc/$1/smaps"
}
rollup() { awk -v k="$2" '$1 == k ":" { print $2 }' "/proc/$1/smaps_rollup"; }

printf '%5s %16s %16s %8s %16s %16s\n' round "RSS buzzmote kB" "RSS least kB" ratio "PSS buzzmote kB" \
  "PSS least kB"
: >"$work/rows"
for round in $(seq "$repeats"); do
  XDG_CONFIG_HOME="$conf" HOME="$conf" "$buzzmote" >"$work/buzzmote.log" 2>&1 &
  pb=$!
  "$least" >"$work/least.log" 2>&1 &
  pl=$!
  pids+=("$pb" "$pl")
  sleep "$settle"
  [[ $("$xbench" count frmPngFly) -ge $flies ]] ||
    { echo "bench: buzzmote shows fewer than $flies flies" >&2; exit 1; }
  rb=$(rollup "$pb" Rss) rl=$(rollup "$pl" Rss) qb=$(rollup "$pb" Pss) ql=$(rollup "$pl" Pss)
  mappings "$pb" >"$work/map-b-$round"
  mappings "$pl" >"$work/map-l-$round"
  kill -TERM "$pb" "$pl"
  wait "$pb" "$pl" 2>/dev/null || true
  awk -v r="$round" -v rb="$rb" -v rl="$rl" -v qb="$qb" -v ql="$ql" \
    'BEGIN { printf "%5d %16d %16d %7.2fx %16d %16d\n", r, rb, rl, rb / rl, qb, ql }' |
    tee -a "$work/rows"
done
awk '{ b[NR] = $2; l[NR] = $3; q[NR] = $4 + 0 }
     function median(v, n,   i, j, t) {
       for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
       return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
     }
     END { mb = median(b, NR); ml = median(l, NR)
           printf "median RSS: buzzmote %.1f MB, least-tray %.1f MB, %.2fx\n", mb / 1024, ml / 1024, mb / ml }' \
  "$work/rows"

echo
echo "where the resident pages are (last round, kB): buzzmote, least-tray, difference"
awk 'FNR == 1 { file++ }
     { kb = $1; $1 = ""; name = substr($0, 2); names[name] = 1; v[file, name] += kb }
     END { for (n in names) printf "%8d %8d %8d  %s\n", v[1, n], v[2, n], v[1, n] - v[2, n], n }' \
  "$work/map-b-$repeats" "$work/map-l-$repeats" | sort -k3,3nr | awk '$3 != 0 || $1 > 100' | head -n 30
