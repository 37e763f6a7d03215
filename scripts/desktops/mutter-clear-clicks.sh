#!/usr/bin/env bash
# One fly through Xwayland on a headless mutter (GNOME's compositor), over a
# native Wayland window of the tests' own that logs the clicks it gets; the
# program is stopped at a moment of its walk, and a click goes on the fly's
# clear pixel farthest from its body (found in the fly window's own picture),
# then one on its body. Says how many clear clicks reached the window below,
# and fails when any did not, or when a body click did:
#   bash scripts/desktops/mutter-clear-clicks.sh BUZZMOTE CLICK_LOGGER [TRIES]
# (default 20 tries). Needs mutter, Xwayland, xwininfo, xwd, dbus-run-session
# and python3 with GObject introspection (python3-gi). Exits 77 when one is
# missing or mutter does not start. BUZZMOTE_KEEP=DIR keeps the logs.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [[ -z ${BUZZMOTE_MUTTER_BUS:-} ]]; then
  [[ $# -ge 2 ]] || { echo "usage: mutter-clear-clicks.sh BUZZMOTE CLICK_LOGGER [TRIES]" >&2; exit 2; }
  for tool in mutter Xwayland xwininfo xwd dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
  done
  /usr/bin/python3 -c 'import gi' 2>/dev/null || { echo "skipped: no python3-gi"; exit 77; }
  # A session bus of its own, which ends with the script.
  BUZZMOTE_MUTTER_BUS=1 exec timeout 600 dbus-run-session -- bash "$0" "$@"
fi

buzzmote=$1
logger=$2
tries=${3:-20}
work=$(mktemp -d /tmp/mutter-clicks.XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -CONT "${pids[i]}" 2>/dev/null || true
    kill "${pids[i]}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  [[ -n ${BUZZMOTE_KEEP:-} ]] && cp -r "$work" "$BUZZMOTE_KEEP"
  rm -rf "$work"
}
trap cleanup EXIT
waitfor() { # waitfor TENTHS COMMAND...
  local n=$1
  shift
  for _ in $(seq "$n"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

mkdir -p "$work/home/.config/BuzzmotePro" "$work/run"
chmod 700 "$work/run"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
export LC_ALL=C.UTF-8 NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY DISPLAY

mutter --headless --wayland --virtual-monitor 1280x800 >"$work/mutter.log" 2>&1 &
pids+=($!)
waitfor 300 grep -q "Using Wayland display name" "$work/mutter.log" ||
  { echo "skipped: mutter did not start: $(tail -5 "$work/mutter.log")"; exit 77; }
DISPLAY=:$(sed -n 's/.*Using public X11 display :\([0-9]*\).*/\1/p' "$work/mutter.log" | head -1)
XAUTHORITY=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name '.mutter-Xwaylandauth.*' | head -1)
WAYLAND_DISPLAY=$(sed -n "s/.*Using Wayland display name '\([^']*\)'.*/\1/p" "$work/mutter.log" | head -1)
export DISPLAY XAUTHORITY WAYLAND_DISPLAY
waitfor 200 xwininfo -root || { echo "Xwayland did not start: $(tail -5 "$work/mutter.log")" >&2; exit 1; }

coproc POINTER { exec /usr/bin/python3 "$here/mutter-pointer.py"; }
pids+=("$POINTER_PID")
point() {
  local reply=
  echo "$*" >&"${POINTER[1]}"
  read -r -t 10 reply <&"${POINTER[0]}" || true
  [[ $reply == done ]] || { echo "the pointer failed at \"$*\": $reply" >&2; exit 1; }
}

# The window below fills the monitor, so that its coordinates are the screen's.
"$logger" 1280 800 >"$work/clicks.log" 2>"$work/logger.err" &
pids+=($!)
waitfor 100 grep -q '^shown' "$work/clicks.log" ||
  { echo "the click logger did not show: $(cat "$work/logger.err")" >&2; exit 1; }
# (A new pointer device's first clicks may go nowhere while the window is
# still being mapped.)
for _ in 1 2 3 4 5; do
  point move 5 5
  point click
  waitfor 20 grep -q '^press 272 5 5$' "$work/clicks.log" && break
done
grep -q '^press 272 5 5$' "$work/clicks.log" ||
  { echo "the click logger is not at the screen's corner: $(cat "$work/clicks.log")" >&2; exit 1; }

# One fly that does not flee from the pointer.
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"Flies"=dword:00000001\r\n"FlyAway"=dword:00000000\r\n"StartUp"=dword:00000000\r\n' \
  >"$XDG_CONFIG_HOME/BuzzmotePro/registry.reg"
BUZZMOTE_PLATFORM=x11 "$buzzmote" hide >"$work/buzzmote.log" 2>&1 &
program=$!
pids+=("$program")
fly() { xwininfo -root -children | sed -En 's/^ +(0x[0-9a-f]+) "frmPngFly[0-9]*".* 60x60\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2 \3/p' | head -1; }
has_fly() { [[ -n $(fly) ]]; }
waitfor 300 has_fly || { echo "no fly window: $(cat "$work/buzzmote.log"; xwininfo -root -children)" >&2; exit 1; }

through=0 caught=0 body_through=0
for ((try = 1; caught < tries && try <= 3 * tries; try++)); do
  kill -CONT "$program"
  sleep "0.$((RANDOM % 9 + 1))"
  kill -STOP "$program"
  sleep 0.3
  read -r id fx fy <<<"$(fly)"
  ((fx >= 0 && fy >= 0 && fx + 60 <= 1280 && fy + 60 <= 800)) || continue
  read -r cx cy bx by <<<"$(xwd -id "$id" -silent | /usr/bin/python3 "$here/fly-clear-pixel.py")"
  [[ -n ${by:-} ]] || continue
  caught=$((caught + 1))
  cx=$((fx + cx)) cy=$((fy + cy)) bx=$((fx + bx)) by=$((fy + by))
  point move "$cx" "$cy"
  point click
  if waitfor 10 grep -q "^press 272 $cx $cy$" "$work/clicks.log"; then
    through=$((through + 1))
  else
    # Once more, the program still stopped: a compositor that took the
    # fly's whole square keeps it.
    sleep 1
    point click
    again=no
    waitfor 10 grep -q "^press 272 $cx $cy$" "$work/clicks.log" && again=yes
    # And the square's other corners, which a fly's body never reaches.
    corners=
    for corner in "$fx $fy" "$((fx + 59)) $fy" "$fx $((fy + 59))" "$((fx + 59)) $((fy + 59))"; do
      point move $corner
      point click
      waitfor 10 grep -q "^press 272 $corner$" "$work/clicks.log" && corners+=" ${corner/ /,}"
    done
    echo "try $try: a click on the clear pixel $cx,$cy of the fly at $fx,$fy did not reach the window below (a second click 1 s later: ${again/no/did not either}; corners that did:${corners:- none})"
  fi
  before=$(grep -c '^press' "$work/clicks.log")
  point move "$bx" "$by"
  point click
  sleep 0.3
  if [[ $(grep -c '^press' "$work/clicks.log") -ne $before ]]; then
    body_through=$((body_through + 1))
    echo "try $try: a click on the body at $bx,$by reached the window below"
  fi
  point move 1279 799
done
echo "clear clicks through: $through of $caught; body clicks through: $body_through of $caught"
((caught == tries && through == caught && body_through == 0))
