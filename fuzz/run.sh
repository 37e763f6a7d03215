#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 5) on the
# seed corpus in fuzz/corpus. New inputs go to a scratch folder, so the
# committed corpus stays as it is; a finding leaves its input in the
# current folder and makes this fail.
#
#   bash fuzz/run.sh [SECONDS] [BUILD-FOLDER]
#
# The longer run, for a while before a release:
#   bash fuzz/run.sh 1800 build/fuzz
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-5}
build=${2:-$here/../build/fuzz}

CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
run() {
  local harness=$1 corpus=$2 dict=$3
  mkdir -p "$scratch/$harness"
  echo "fuzz: $harness for ${seconds}s"
  if ! "$build/$harness" "$scratch/$harness" "$here/corpus/$corpus" -dict="$here/$dict" \
      -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 2>"$scratch/$harness.log"; then
    status=1
    tail -n 40 "$scratch/$harness.log" >&2
  fi
  grep -E "stat::number_of_executed_units|stat::new_units_added" "$scratch/$harness.log" |
    sed "s/^/fuzz: $harness /"
}
run reg_read_fuzz reg reg.dict
run reg_write_fuzz reg reg.dict
run script_fuzz script script.dict
exit $status
