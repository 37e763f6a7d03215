#!/usr/bin/env bash
# Sets up, builds and runs every test: the Linux build and then the Windows
# build under Wine. The tests that need a display start their own virtual X
# server, so this works on a machine without one. At the end it prints each
# phase's wall and CPU time and the load average around it, to tell where
# the time went (and whether the machine was busy with other work).
#   BUZZMOTE_TEST_JOBS=N  how many tests run side by side (default: cores + 1)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${BUZZMOTE_TEST_JOBS:-$(($(nproc) + 1))}

phases=()
# CPU seconds (user + system) of the waited-for children so far, from `times`;
# run in this shell (a subshell counts only its own children), into a file.
times_file=$(mktemp -t buzzmote-times.XXXXXX)
child_cpu() {
  times >"$times_file"
  cpu=$(awk 'NR == 2 {
    n = split($0, t, " ")
    for (i = 1; i <= n; i++) { split(t[i], p, /[ms]/); s += p[1] * 60 + p[2] }
    printf "%.1f", s }' "$times_file")
}
phase() {
  local name=$1 start cpu cpu0 load status=0
  shift
  child_cpu
  start=$EPOCHREALTIME cpu0=$cpu load=$(cut -d' ' -f1 /proc/loadavg)
  "$@" || status=$?
  child_cpu
  phases+=("$(printf '%-15s %7.0f s wall %7.0f s CPU   load %s -> %s%s' "$name" \
    "$(awk "BEGIN { print $EPOCHREALTIME - $start }")" "$(awk "BEGIN { print $cpu - $cpu0 }")" \
    "$load" "$(cut -d' ' -f1 /proc/loadavg)" "$([[ $status -eq 0 ]] || echo "   FAILED ($status)")")")
  return "$status"
}
report() {
  rm -f "$times_file"
  [[ ${#phases[@]} -gt 0 ]] || return 0
  echo
  echo "test: time by phase ($(nproc) cores)"
  printf '  %s\n' "${phases[@]}"
}
trap report EXIT

linux_tests() { (cd "$top/build" && ctest --output-on-failure --timeout 600 -j"$jobs"); }
windows_build() {
  (cd "$top" && cmake --preset windows >/dev/null)
  cmake --build "$top/build-win" -j"$(nproc)"
}

phase setup bash "$top/scripts/setup.sh"
phase "Linux build" bash "$top/scripts/build.sh"
phase "Linux tests" linux_tests
phase "Windows build" windows_build
phase "Windows tests" bash "$top/scripts/test-windows.sh" -j"$jobs"
