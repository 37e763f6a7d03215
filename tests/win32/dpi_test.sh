#!/usr/bin/env bash
# Runs a test program with the Wine prefix's system dpi set to DPI, as
# Windows' display scale sets it, and puts the prefix back afterwards.
#   dpi_test.sh DPI PROGRAM [ARGUMENTS...]
set -euo pipefail
source "$(dirname "$0")/wine_desk.sh"
dpi=$1
shift
: "${WINEPREFIX:?run through scripts/test-windows.sh}"
key='HKCU\Control Panel\Desktop'
current() {
  (wine reg query "$key" /v LogPixels 2>/dev/null || true) | tr -d '\r' |
    awk '$1 == "LogPixels" { print $3 }'
}
before=$(current)
# Put back as it was; checked, since a program of the prefix still ending may
# write the value it read once more.
restore() {
  for _ in 1 2 3; do
    if [[ -n "$before" ]]; then
      wine reg add "$key" /v LogPixels /t REG_DWORD /d "$((before))" /f >/dev/null 2>&1 || true
    else
      wine reg delete "$key" /v LogPixels /f >/dev/null 2>&1 || true
    fi
    [[ "$(current)" == "$before" ]] && return 0
    sleep 1
  done
  echo "dpi_test: LogPixels stays $(current), was ${before:-unset}" >&2
}
trap restore EXIT
wine reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
BUZZMOTE_EXPECT_SYSTEM_DPI=$dpi WINEDEBUG=-all wine "$@"
