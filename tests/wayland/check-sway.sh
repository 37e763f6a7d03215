#!/usr/bin/env bash
# buzzmote on sway, headless (pixman, no input devices), with one fly over a
# native Wayland window of the tests' own that logs the clicks it gets:
#   bash tests/wayland/check-sway.sh WAY BUZZMOTE BUZZMOTE_POST VIRTUAL_POINTER \
#     CLICK_LOGGER FLY_FINDER
# WAY is x11 (the program on sway's Xwayland, forced with
# BUZZMOTE_PLATFORM=x11) or wayland (the flies as the program's own
# surfaces, which it must choose by itself on sway); bar runs the program
# natively under swaybar, whose tray asks for the program's own menu, and
# checks the menu instead (see "swaybar's menu" below).
# What a person would see and do, the pointer driven through a pointer device
# of the tests' own, the screen read with grim:
#   - the fly shows with per-pixel alpha: the program's sprite laid over the
#     window below matches every pixel of its square;
#   - a click on a clear pixel of the fly reaches the window below;
#   - a click on its body does not;
#   - natively, the same over an X window (xev, on a workspace of its own);
#   - the pointer on the fly makes it flee off the screen, and it comes back;
#   - natively, a full-screen window hides the fly until it leaves full-screen;
#   - buzzmote-post ends the program with 0, and the settings are saved;
#     natively, so do SIGTERM and SIGHUP, as the session's end sends them.
# On Xwayland the click on a clear pixel does not reach a Wayland window:
# sway hands Xwayland the fly's whole square. That is reported, not failed.
# sway refuses to run as root: as root, the script runs itself as a user of
# its own. Exits 77 (skipped) where sway or a helper is missing.
#   BUZZMOTE_KEEP=DIR keeps the logs and screenshots.
set -euo pipefail

# --- As root: the same checks as an unprivileged user ------------------------

if [[ ${1:-} != --inside ]]; then
  [[ $# -eq 6 && ($1 == x11 || $1 == wayland || $1 == bar) ]] || {
    echo "usage: check-sway.sh x11|wayland|bar BUZZMOTE BUZZMOTE_POST VIRTUAL_POINTER CLICK_LOGGER FLY_FINDER" >&2
    exit 2
  }
  tools=(sway swaymsg grim Xwayland xwininfo xprop xev)
  [[ $1 == bar ]] && tools+=(swaybar dbus-daemon dbus-send)
  [[ $(id -u) -eq 0 ]] && tools+=(runuser useradd)
  for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
  done
  way=$1
  shift
  work=$(mktemp -d /tmp/check-sway.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  # The programs and this script are copied where the user can run them,
  # whoever owns the build.
  mkdir "$work/bin"
  for program in "$@"; do cp "$program" "$work/bin/"; done
  cp "$0" "$work/bin/check-sway.sh"
  args=(--inside "$work" "$way")
  for program in "$@"; do args+=("$work/bin/$(basename "$program")"); done
  status=0
  if [[ $(id -u) -eq 0 ]]; then
    user=buzzmote-test
    # (Another test may make the same user at the same moment.)
    id "$user" >/dev/null 2>&1 || useradd --system --no-create-home "$user" || id "$user" >/dev/null
    chown -R "$user" "$work"
    runuser -u "$user" -- bash "$work/bin/check-sway.sh" "${args[@]}" || status=$?
  else
    bash "$work/bin/check-sway.sh" "${args[@]}" || status=$?
  fi
  [[ -n ${BUZZMOTE_KEEP:-} ]] && cp -r "$work" "$BUZZMOTE_KEEP"
  exit "$status"
fi

# --- The checks ----------------------------------------------------------------

work=$2
way=$3
buzzmote=$4
post=$5
pointer=$6
logger=$7
finder=$8
background=3070B0  # the click logger's colour

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -CONT "${pids[i]}" 2>/dev/null || true  # a stopped program ends only once it runs
    kill "${pids[i]}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
waitfor() { # waitfor TENTHS COMMAND...: until the command succeeds
  local n=$1
  shift
  for _ in $(seq "$n"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

mkdir -p "$work/home/.config/sway" "$work/home/.config/BuzzmotePro" "$work/run"
chmod 700 "$work/run"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
export LC_ALL=C.UTF-8 NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY DISPLAY SWAYSOCK

# A session bus of the test's own that starts no services: a desktop's
# notification service, where one is installed, would outlive the test.
if command -v dbus-daemon >/dev/null; then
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
  waitfor 100 test -S "$work/bus"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
fi

# One output, nothing drawn around windows, so that the logger's surface is
# the output and its coordinates are the screen's; the pointer's image gone
# from the screenshots once it rests.
cat >"$XDG_CONFIG_HOME/sway/config" <<'EOF'
output HEADLESS-1 resolution 1280x800 position 0 0
xwayland enable
default_border none
default_floating_border none
focus_follows_mouse no
seat * hide_cursor 1000
EOF
[[ $way == bar ]] && printf 'bar {\n  position bottom\n}\n' >>"$XDG_CONFIG_HOME/sway/config"
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$XDG_CONFIG_HOME/sway/config" >"$work/sway.log" 2>&1 &
pids+=($!)
waitfor 200 compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*" ||
  { echo "sway did not start: $(tail -20 "$work/sway.log")" >&2; exit 1; }
SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*" | head -1)
WAYLAND_DISPLAY=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'wayland-[0-9]*' ! -name '*.lock' \
  -printf '%f\n' | head -1)
export SWAYSOCK WAYLAND_DISPLAY
# Xwayland starts with the first X client; sway tells its children where.
swaymsg -q exec "echo \$DISPLAY > $work/xdisplay"
waitfor 100 test -s "$work/xdisplay" || { echo "sway gave no X display" >&2; exit 1; }
DISPLAY=$(cat "$work/xdisplay")
export DISPLAY

# One pointer device for the whole test, driven a command at a time.
coproc POINTER { exec "$pointer" -; }
pids+=("$POINTER_PID")
point() { # point COMMAND...: done once the compositor has taken it
  local reply=
  echo "$*" >&"${POINTER[1]}"
  read -r -t 10 reply <&"${POINTER[0]}" || true
  [[ $reply == done ]] || { echo "the pointer device failed at \"$*\": $reply" >&2; exit 1; }
}

# One fly; the file lacks "OnTop", which the program writes when it ends.
registry() {
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"Flies"=dword:00000001\r\n"FlyAway"=dword:00000001\r\n"StartUp"=dword:00000000\r\n' \
    >"$XDG_CONFIG_HOME/BuzzmotePro/registry.reg"
}
saved() { grep -q '"OnTop"=dword:00000001' "$XDG_CONFIG_HOME/BuzzmotePro/registry.reg"; }
# Waits up to 10 s for the program to end and sets status to its exit
# status; one still running then fails, and is killed.
await_end() { # await_end WHAT-WAS-TO-END-IT
  status=0
  for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$program" 2>/dev/null; then
    fail "$1 did not end the program"
    kill -9 "$program"
  fi
  wait "$program" || status=$?
}

# --- swaybar's menu ----------------------------------------------------------
# swaybar 1.7 draws no menu of its own: a right click on the program's icon
# calls ContextMenu with where it was, and the program's own menu (an X menu:
# the shell goes through Xwayland) must open there, at the bottom right, not
# where the X pointer last was. A left click shows the settings window. Its last row, "Exit", ends the program, which
# saves its settings.
if [[ $way == bar ]]; then
  owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
  }
  registered() {
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
      org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
      string:RegisteredStatusNotifierItems | grep -q 'string "'
  }
  waitfor 100 owned org.kde.StatusNotifierWatcher ||
    { echo "swaybar runs no tray: $(tail -20 "$work/sway.log")" >&2; exit 1; }
  registry
  env -u BUZZMOTE_PLATFORM "$buzzmote" >"$work/buzzmote.log" 2>&1 &
  program=$!
  pids+=("$program")
  waitfor 200 registered ||
    { echo "the program's icon never reached swaybar: $(cat "$work/buzzmote.log")" >&2; exit 1; }
  # The program's open menu on the X display, an override-redirect window
  # tall enough for its rows: "x y width height".
  menu() {
    local id info x y w h
    for id in $(xwininfo -root -children | sed -En 's/^ +(0x[0-9a-f]+) .*/\1/p'); do
      info=$(xwininfo -id "$id") || continue
      grep -q 'Map State: IsViewable' <<<"$info" && grep -q 'Override Redirect State: yes' <<<"$info" ||
        continue
      x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
      y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
      w=$(sed -n 's/^ *Width: *//p' <<<"$info")
      h=$(sed -n 's/^ *Height: *//p' <<<"$info")
      ((${h:-0} > 100)) && { echo "$x $y $w $h"; return 0; }
    done
    return 1
  }
  # The icon is the bar's last, at the output's bottom right corner; swaybar
  # may take a moment to draw it. A left click (the panel's "activate")
  # shows the settings window.
  ix=1274 iy=794
  point move "$ix" "$iy"
  settings() {
    local id
    id=$(xwininfo -root -children | sed -En 's/^ +(0x[0-9a-f]+) "Buzzmote 1.5".*/\1/p' | head -1)
    [[ -n $id ]] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'
  }
  for _ in $(seq 10); do
    point click
    waitfor 20 settings && break
  done
  settings || fail "a left click on the icon did not show the settings window"
  opened=
  for _ in $(seq 10); do
    point rightclick
    waitfor 20 menu && { opened=$(menu); break; }
  done
  [[ -n $opened ]] || { echo "a right click on the icon opened no menu: $(cat "$work/buzzmote.log")" >&2; exit 1; }
  read -r mx my mw mh <<<"$opened"
  # Near the corner the menu moves to stay on the screen: it must cover the
  # icon, or touch it.
  ((mx - 24 <= ix && ix <= mx + mw + 24 && my - 24 <= iy && iy <= my + mh + 24)) ||
    fail "the menu opened at $mx,$my (${mw}x$mh), away from the icon at $ix,$iy"
  point move $((mx + mw / 2)) $((my + mh - 10)) click
  await_end "Exit from the menu"
  # The menu's Exit ends the program with 255, as it always has.
  ((status == 255)) || fail "ended with $status: $(cat "$work/buzzmote.log")"
  saved || fail "the settings were not saved: $(cat "$XDG_CONFIG_HOME/BuzzmotePro/registry.reg")"
  [[ $failures -eq 0 ]] || exit 1
  echo "sway checks passed (bar)"
  exit 0
fi

"$logger" >"$work/clicks.log" 2>"$work/logger.err" &
pids+=($!)
waitfor 100 grep -q "^shown 1280 800$" "$work/clicks.log" ||
  { echo "the click logger does not fill the output: $(cat "$work/clicks.log" "$work/logger.err")" >&2; exit 1; }
point move 1279 799

registry
# Natively as a user starts it, with nothing forced: sway offers layer
# surfaces, so the flies must go there by themselves.
if [[ $way == x11 ]]; then
  BUZZMOTE_PLATFORM=x11 "$buzzmote" --verbose >"$work/buzzmote.log" 2>&1 &
else
  # KWin, as the window manager of its Xwayland, publishes the room its
  # panels leave, which it does not tell layer surfaces; sway publishes
  # none. Published here as KWin would, it narrows the output's work area.
  xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA 0,0,1280,756
  env -u BUZZMOTE_PLATFORM "$buzzmote" --verbose >"$work/buzzmote.log" 2>&1 &
fi
program=$!
pids+=("$program")
if [[ $way == wayland ]]; then
  waitfor 100 grep -q '^buzzmote: output 1280x800 at 0,0, scale 1, work area 1280x756 at 0,0$' \
    "$work/buzzmote.log" ||
    fail "the work area is not what the X window manager leaves: $(cat "$work/buzzmote.log")"
fi

screenshot() { # the path of a fresh screenshot of the output
  grim -t ppm "$work/shot.ppm" && echo "$work/shot.ppm"
}
# Stops the program with its fly whole on the screen and alone there, and
# sets fx fy (the fly's square), cx cy (its clear pixel farthest from the
# body) and bx by (the middle of the body), all screen pixels.
catch_fly() {
  local found path
  for _ in $(seq 60); do
    kill -STOP "$program"
    sleep 0.2
    path=$(screenshot) || { echo "grim failed" >&2; exit 1; }
    found=$("$finder" "$path" "$background")
    if [[ $(wc -l <<<"$found") -eq 1 && $found == fly* ]]; then
      read -r _ fx fy _ cx cy bx by <<<"$found"
      cp "$path" "$work/caught.ppm"
      return 0
    fi
    kill -CONT "$program"
    sleep 0.3
  done
  echo "the fly never stood whole and alone on the screen: $found; $(cat "$work/buzzmote.log")" >&2
  exit 1
}
presses() { grep -c '^press ' "$work/clicks.log" || true; }

# The fly, with per-pixel alpha: the finder matches every pixel of its square.
catch_fly
if [[ $way == x11 ]]; then
  # The finder and the X server agree on where the fly is.
  xy=$(xwininfo -root -children |
    sed -En 's/^ *0x[0-9a-f]+ "frmPngFly[0-9]*".* 60x60\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2/p')
  [[ $xy == "$fx $fy" ]] || fail "the fly's X window is at $xy, its picture at $fx $fy"
elif xwininfo -root -children | grep -q '"frmPngFly'; then
  fail "the fly is an X window on Xwayland, not a surface of the program's own"
fi

# A click on a clear pixel reaches the window below, at that pixel.
before=$(presses)
point move "$cx" "$cy" click
if waitfor 20 grep -q "^press 272 $cx $cy$" "$work/clicks.log"; then
  clear_click=reaches
else
  clear_click="does not reach"
fi
if [[ $way == x11 ]]; then
  echo "on Xwayland a click on a clear pixel of a fly $clear_click the Wayland window below"
elif [[ $clear_click != reaches ]]; then
  fail "a click on a clear pixel of the fly ($cx $cy) did not reach the window below: $(cat "$work/clicks.log")"
fi

# A click on the body does not.
before=$(presses)
point move "$bx" "$by" click
sleep 0.5
[[ $(presses) -eq $before ]] ||
  fail "a click on the fly's body ($bx $by) reached the window below: $(tail -1 "$work/clicks.log")"

# Natively, the same over an X window: the fly, still stopped, over xev's
# window, which takes the output on a workspace of its own. (Through
# Xwayland the stopped program could not keep its fly above a window mapped
# after it, as it does when it runs.)
if [[ $way == wayland ]]; then
  swaymsg -q workspace 2
  xev -name buzzmote-xev -event button >"$work/xev.log" 2>&1 &
  xev=$!
  pids+=("$xev")
  waitfor 50 xwininfo -name buzzmote-xev || fail "xev's window did not show"
  sleep 0.3
  xpresses() { grep -c '^ButtonPress' "$work/xev.log" || true; }
  xpressed() { [[ $(xpresses) -gt 0 ]]; }
  point move "$cx" "$cy" click
  waitfor 20 xpressed ||
    fail "a click on a clear pixel of the fly ($cx $cy) did not reach the X window below"
  before=$(xpresses)
  point move "$bx" "$by" click
  sleep 0.5
  [[ $(xpresses) -eq $before ]] || fail "a click on the fly's body ($bx $by) reached the X window below"
  kill "$xev"
  swaymsg -q workspace 1
fi

# The pointer rests on the body: once the program runs again, the fly flees
# off the screen. A crawling fly never leaves it, so a screen without it is
# a fly that fled, or a program that lost its flies: a fly that fled comes
# back after a few seconds.
kill -CONT "$program"
gone() { [[ -z $("$finder" "$(screenshot)" "$background") ]]; }
back() { [[ -n $("$finder" "$(screenshot)" "$background") ]]; }
if ! waitfor 50 gone; then
  fail "the fly did not flee from the pointer"
else
  point move 1279 799
  waitfor 80 back || fail "the fly did not come back: $(cat "$work/buzzmote.log")"
fi

# Natively the flies are on the top layer, which sway keeps under a
# full-screen window: the window below goes full-screen, and the fly, still
# crawling, stays out of sight until it leaves full-screen.
if [[ $way == wayland ]]; then
  swaymsg -q '[app_id="buzzmote-click-logger"] fullscreen enable' ||
    fail "sway did not make the window full-screen"
  sleep 0.5
  # (Only a whole fly counts: sway shows the pointer's image again when the
  # layout changes.)
  fly_shown() { "$finder" "$(screenshot)" "$background" | grep -q '^fly'; }
  hidden=1
  for _ in $(seq 10); do
    fly_shown && { hidden=0; break; }
    sleep 0.2
  done
  ((hidden)) || {
    cp "$work/shot.ppm" "$work/full-screen.ppm"
    fail "a fly showed over a full-screen window: $("$finder" "$work/full-screen.ppm" "$background")"
  }
  swaymsg -q '[app_id="buzzmote-click-logger"] fullscreen disable' || true
  waitfor 50 fly_shown || fail "the fly did not show again after the window left full-screen"
fi

# buzzmote-post ends the program with 0; it saves its settings as it ends.
"$post" 1127 || fail "buzzmote-post did not find the program"
await_end buzzmote-post
((status == 0)) || fail "ended with $status: $(cat "$work/buzzmote.log")"
saved ||
  fail "the settings were not saved: $(cat "$XDG_CONFIG_HOME/BuzzmotePro/registry.reg")"

# Natively the session's end (SIGTERM, SIGHUP) ends it the same way.
if [[ $way == wayland ]]; then
  for signal in TERM HUP; do
    registry
    BUZZMOTE_VERBOSE=1 env -u BUZZMOTE_PLATFORM "$buzzmote" >"$work/buzzmote-$signal.log" 2>&1 &
    program=$!
    pids+=("$program")
    waitfor 100 grep -q '^buzzmote: output' "$work/buzzmote-$signal.log" ||
      { fail "the program did not start again: $(cat "$work/buzzmote-$signal.log")"; continue; }
    sleep 0.5
    kill -s "$signal" "$program"
    await_end "SIG$signal"
    ((status == 0)) || fail "SIG$signal ended it with $status: $(cat "$work/buzzmote-$signal.log")"
    saved || fail "SIG$signal: the settings were not saved"
  done
fi

[[ $failures -eq 0 ]] || exit 1
echo "sway checks passed ($way)"
