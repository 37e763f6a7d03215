#!/usr/bin/env bash
# buzzmote on a Wayland desktop. weston runs nested in a virtual X server, so
# that it has a seat whose pointer xdotool moves there; the program runs on
# weston's Xwayland. What a person would see and do:
#   - the flies show with per-pixel alpha (weston's own screenshot);
#   - a click on a clear pixel of a fly reaches the X window below it;
#   - the pointer on a fly's body makes it flee;
#   - the tray icon, in an XEmbed tray on Xwayland, opens the settings window;
#   - buzzmote-post ends the program with 0.
#   bash tests/wayland/check-xwayland.sh BUZZMOTE BUZZMOTE_POST SELECTION_OWNED
# Exits 77 (skipped) where weston, Xwayland or a helper is missing.
set -euo pipefail
buzzmote=$1
post=$2
selection_owned=$3
for tool in weston Xwayland Xvfb xdotool xwininfo xprop xev trayer convert weston-screenshooter; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    kill -CONT "${pids[i]}" 2>/dev/null || true  # a stopped program ends only once it runs
  done
  wait 2>/dev/null || true
  [[ -n ${BUZZMOTE_KEEP:-} ]] && cp -r "$work" "$BUZZMOTE_KEEP"
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
waitfor() {  # waitfor TENTHS COMMAND...: until the command succeeds
  local n=$1
  shift
  for _ in $(seq "$n"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# The host X server, whose pointer is weston's seat.
exec 3>"$work/host"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
waitfor 100 test -s "$work/host"
host=:$(cat "$work/host")
waitfor 100 env DISPLAY="$host" xwininfo -root
H() { DISPLAY=$host "$@"; }

export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/home"
export WAYLAND_DISPLAY=buzzmote-test-$$
HOME=$work/home DISPLAY=$host weston --backend=x11-backend.so --use-pixman --xwayland --debug \
  --socket="$WAYLAND_DISPLAY" --width=800 --height=600 --idle-time=0 --log="$work/weston.log" \
  >/dev/null 2>&1 &
pids+=($!)
waitfor 100 grep -q "xserver listening on display" "$work/weston.log" ||
  { echo "weston did not start: $(cat "$work/weston.log")" >&2; exit 1; }
xd=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | tail -1)
X() { DISPLAY=$xd "$@"; }
waitfor 100 X xwininfo -root || { echo "Xwayland did not start" >&2; exit 1; }

# Moves weston's pointer to x y over an X window, and waits until Xwayland
# has it there: weston may miss a move of the host's pointer that does not
# come in from outside its window.
at() { [[ $(X xdotool getmouselocation | cut -d' ' -f1-2) == "x:$1 y:$2" ]]; }
point() {
  local _
  H xdotool mousemove "$1" "$2"
  waitfor 10 at "$1" "$2" && return 0
  for _ in 1 2 3 4 5; do
    H xdotool mousemove 1000 700 sleep 0.1 mousemove "$1" "$2"
    waitfor 10 at "$1" "$2" && return 0
  done
  echo "the pointer does not reach $1 $2 on weston" >&2
  exit 1
}

screenshot() {  # the path of a fresh screenshot of weston's output
  local dir
  dir=$(mktemp -d "$work/shot.XXXX")
  (cd "$dir" && timeout 10 weston-screenshooter >/dev/null 2>&1)
  ls "$dir"/*.png
}

# An X window below the flies that reports the clicks it gets.
X xev -geometry 780x560+0+0 -event button -name catcher >"$work/xev.log" 2>&1 &
pids+=($!)
waitfor 100 X xwininfo -name catcher || { echo "no catcher window" >&2; exit 1; }
read -r cx cy cw ch < <(X xwininfo -name catcher |
  awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF}
       /Height:/ {h=$NF} END {print x, y, w, h}')
X trayer --edge bottom --align right --widthtype request --height 32 --SetDockType true \
  --transparent false >/dev/null 2>&1 &
pids+=($!)
# The program looks for a tray once, at start.
X "$selection_owned" _NET_SYSTEM_TRAY_S0 || fail "the tray did not start"

mkdir -p "$work/home/.config/BuzzmotePro"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"Flies"=dword:00000001\r\n"FlyAway"=dword:00000001\r\n"OnTop"=dword:00000001\r\n"StartUp"=dword:00000000\r\n' \
  >"$work/home/.config/BuzzmotePro/registry.reg"
# Verbose: the log tells which kind of window the flies are.
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config DISPLAY=$xd BUZZMOTE_VERBOSE=1 "$buzzmote" \
  >"$work/buzzmote.log" 2>&1 &
program=$!
pids+=("$program")

fly() {  # id x y of the fly
  X xwininfo -root -children |
    sed -En 's/^ *(0x[0-9a-f]+) "frmPngFly[0-9]*".* 60x60\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2 \3/p' |
    awk 'NR == 1' # (reading to the end: a pipe closed early fails the script)
}
have_fly() { [[ -n $(fly) ]]; }
waitfor 150 have_fly || { echo "no fly: $(cat "$work/buzzmote.log")" >&2; exit 1; }
grep -q "per-pixel alpha" "$work/buzzmote.log" ||
  fail "the flies are not ARGB windows: $(cat "$work/buzzmote.log")"

# Catches the fly whole over the catcher and above it in the X stacking order
# too (weston raises the catcher when it gives it the focus; the program then
# raises its flies again), stops the program there and takes a screenshot:
# sets id gx gy, and the fly's window on the screen in $work/fly.txt, one
# pixel a line: x y RRGGBB R+G+B.
frame=$(X xwininfo -name catcher | awk '/Parent window id/ {print $4}')
above() {
  X xwininfo -root -children | awk -v f="$1" -v c="$frame" '$1 == f {fi = NR} $1 == c {ci = NR}
    END {exit !(fi && ci && fi < ci)}'
}
catch_fly() {
  local caught= shot
  for _ in $(seq 60); do
    kill -STOP "$program"
    sleep 0.3
    read -r id gx gy < <(fly)
    if ((gx >= cx && gy >= cy && gx + 60 <= cx + cw && gy + 60 <= cy + ch && gx + 60 <= 800 &&
      gy + 60 <= 600)) && above "$id"; then
      caught=1
      break
    fi
    kill -CONT "$program"
    sleep 0.3
  done
  [[ -n $caught ]] || { echo "the fly never stood whole over the catcher" >&2; exit 1; }
  shot=$(screenshot)
  convert "$shot" -crop "60x60+$gx+$gy" +repage txt:- |
    sed -En 's/^([0-9]+),([0-9]+): \(([0-9]+),([0-9]+),([0-9]+).*#([0-9A-F]{6}).*/\1 \2 \6 \3 \4 \5/p' |
    awk '{print $1, $2, $3, $4 + $5 + $6}' >"$work/fly.txt"
}

point 790 590
catch_fly
# Most of the window is clear and shows the catcher through it.
below=$(awk '{print $3}' "$work/fly.txt" | sort | uniq -c | sort -rn | awk 'NR == 1 {print $2}')

# Per-pixel alpha, as the screen shows the fly: most of its window is the
# colour below it, the soft shadow blends into that colour, and nothing is
# black (a window without alpha shows black where it is clear).
read -r same soft black < <(awk -v c="$below" '$3 == c {same++; next}
  $4 > 3 * 128 {soft++}
  $3 == "000000" {black++}
  END {print same + 0, soft + 0, black + 0}' "$work/fly.txt")
((same > 1200 && same < 3500)) || fail "$same of 3600 pixels of the fly's window show what is below"
((soft > 20)) || fail "only $soft light pixels blend the fly's edges and shadow into what is below"
((black < 10)) || fail "$black black pixels: the window is not transparent"

# A click on a clear corner pixel goes to the window below.
clear=$(awk -v c="$below" '$3 == c && ($1 < 4 || $1 > 55) && ($2 < 4 || $2 > 55) {print $1, $2; exit}' \
  "$work/fly.txt")
if [[ -z $clear ]]; then
  fail "no corner of the fly's window shows what is below it"
else
  read -r px py <<<"$clear"
  point $((gx + px)) $((gy + py))
  H xdotool click 1
  sleep 0.5
  grep -A2 ButtonPress "$work/xev.log" | grep -q "root:($((gx + px)),$((gy + py)))" ||
    fail "a click on a clear pixel of the fly did not reach the window below"
fi
kill -CONT "$program"
point 790 590

# The pointer on the body (its darkest pixel): the fly flees off the screen.
catch_fly
read -r bx by < <(sort -k4,4n "$work/fly.txt" | awk 'NR == 1 {print $1, $2}')
point $((gx + bx)) $((gy + by))
kill -CONT "$program"
fled() { read -r _ x y < <(fly) && [[ "$x $y" == "-50 -50" ]]; }
waitfor 50 fled || fail "the fly did not flee from the pointer: $(fly)"

# The tray icon, embedded in the tray on Xwayland, opens the menu; its first
# item opens the settings window.
icon() {
  X xwininfo -root -tree | grep -v frmPngFly |
    sed -En 's/.*: \([^)]*"buzzmote"\) +([0-9]+)x([0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+(-?[0-9]+)\+(-?[0-9]+).*/\1 \2 \3 \4/p' |
    awk '$1 <= 64 && $2 <= 64 && $1 > 1 && !n++'
}
have_icon() { [[ -n $(icon) ]]; }
if ! waitfor 100 have_icon; then
  fail "no tray icon in the tray: $(X xwininfo -root -tree | grep -A8 trayer)"
else
  read -r iw ih ix iy < <(icon)
  point $((ix + iw / 2)) $((iy + ih / 2))
  H xdotool click 3
  menu() {
    for w in $(X xwininfo -root -children | awk '$1 ~ /^0x/ && !/frmPngFly/ {print $1}'); do
      X xwininfo -id "$w" | awk -v w="$w" '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {wd=$NF} /Height:/ {h=$NF} /Map State: IsViewable/ {m=1} /Override Redirect State: yes/ {o=1}
        END {if (m && o && h > 100) {print x, y, wd, h; found=1} exit !found}' && return 0
    done
    return 1
  }
  if ! waitfor 50 menu; then
    fail "the tray icon's menu did not open"
  else
    read -r mx my mw mh < <(menu)
    point $((mx + mw / 2)) $((my + 14))
    H xdotool click 1
    main=$(X xprop -root _BUZZMOTE_MAIN_WINDOW | awk '{print $NF}')
    waitfor 50 bash -c "DISPLAY=$xd xwininfo -id $main | grep -q 'Map State: IsViewable'" ||
      fail "the settings window did not open"
  fi
fi
if [[ -n ${BUZZMOTE_WAYLAND_SCREENSHOT:-} ]]; then
  sleep 1
  cp "$(screenshot)" "$BUZZMOTE_WAYLAND_SCREENSHOT"
fi

X "$post" 1127 || fail "buzzmote-post did not find the program"
status=0
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
wait "$program" || status=$?
((status == 0)) || fail "ended with $status: $(cat "$work/buzzmote.log")"

[[ $failures -eq 0 ]] || exit 1
echo "Xwayland checks passed"
