#!/usr/bin/env bash
# buzzmote on the Linux desktops people run, each started headless in turn,
# tried as a new user would try it, and a table of what works.
#
#   bash scripts/try-desktops.sh [--install] [--build DIR] [DESKTOP...]
#
# DESKTOP: gnome kwin-wayland kwin-x11 sway xfce lxqt (default: all of them).
# --install first installs each desktop's Debian packages (GNOME Shell and
# Plasma take a few GB and a long while); without it a desktop whose
# programs are missing is reported as not tried. Not part of the test
# command. Needs a build (default: build/) with buzzmote, buzzmote-post and
# the tests' panel probe (tests/x11/x11_panel_probe). Runs as root (it makes
# an unprivileged user for sway) or as that user for sway alone.
#
# On each desktop:
#   flies     the flies show (3 fly windows), with per-pixel alpha or shaped
#   flee      the pointer on a fly makes it flee
#   on top    the flies stay above another program's window mapped later
#   click X   a click on a clear pixel of a fly reaches an X window below
#   click W   ... and a native Wayland window below (Wayland desktops)
#   tray      where the tray icon went: D-Bus (StatusNotifierItem) or XEmbed
#   menu      the tray icon's menu through the panel itself: a right click on
#             the icon, then "Add 5 flies" chosen there with the keyboard
#   settings  a left click on the icon shows the settings window
#   post      buzzmote-post ends the program with 0
# A cell says "yes", "no", or why it was not tried.
set -uo pipefail

build=build
install=0
desktops=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --install) install=1 ;;
    --build) build=$2; shift ;;
    --one) one=$2; shift ;;
    -h | --help) sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) desktops+=("$1") ;;
  esac
  shift
done
[[ ${#desktops[@]} -eq 0 ]] && desktops=(gnome kwin-wayland kwin-x11 sway xfce lxqt)
build=$(cd "$build" && pwd) || { echo "no build in $build" >&2; exit 2; }
buzzmote=$build/app/buzzmote
post=$build/app/buzzmote-post
probe=$build/tests/x11/x11_panel_probe
selection_owned=$build/tests/wayland/selection_owned
for f in "$buzzmote" "$post" "$probe" "$selection_owned"; do
  [[ -x $f ]] || { echo "missing $f: build first" >&2; exit 2; }
done

declare -A packages=(
  [gnome]="gnome-shell gnome-shell-extension-appindicator dbus-x11 xwayland"
  [kwin-wayland]="kwin-wayland plasma-workspace xwayland"
  [kwin-x11]="kwin-x11 plasma-workspace xvfb"
  [sway]="sway xwayland weston"
  [xfce]="xfwm4 xfce4-panel xfconf xvfb"
  [lxqt]="lxqt-panel openbox xvfb"
)
declare -A needs=(
  [gnome]="gnome-shell"
  [kwin-wayland]="kwin_wayland plasmashell"
  [kwin-x11]="kwin_x11 plasmashell"
  [sway]="sway swaymsg swaybar Xwayland"
  [xfce]="xfwm4 xfce4-panel Xvfb"
  [lxqt]="lxqt-panel openbox Xvfb"
)
common_tools="dbus-daemon xdotool xwininfo xev"

# --- One desktop, in a process of its own ----------------------------------------

if [[ -n ${one:-} ]]; then
  work=$(mktemp -d /tmp/try-desktops.XXXX)
  chmod 755 "$work"
  pids=()
  cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
      kill -CONT "${pids[i]}" 2>/dev/null
      kill "${pids[i]}" 2>/dev/null
    done
    sleep 0.5
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -9 "${pids[i]}" 2>/dev/null; done
    wait 2>/dev/null
    [[ -n ${KEEP:-} ]] && cp -r "$work" "$KEEP"
    rm -rf "$work"
  }
  trap cleanup EXIT
  waitfor() { # waitfor TENTHS COMMAND...
    local n=$1
    shift
    for _ in $(seq "$n"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
  }
  declare -A cell=()
  row() {
    local c out="$one"
    for c in flies flee ontop clickx clickw tray menu settings post; do
      out+=$'\t'"${cell[$c]:-not tried}"
    done
    echo "$out"
  }

  mkdir -p "$work/home/.config/BuzzmotePro" "$work/run"
  chmod 700 "$work/run"
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
  export LC_ALL=C.UTF-8 NO_AT_BRIDGE=1
  unset WAYLAND_DISPLAY DISPLAY

  session_bus() {
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" \
      >"$work/bus.log" 2>&1 &
    pids+=($!)
    waitfor 100 test -S "$work/bus"
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
  }
  xvfb() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    pids+=($!)
    exec 3>&-
    waitfor 100 test -s "$work/display" || return 1
    DISPLAY=:$(cat "$work/display")
    export DISPLAY
    waitfor 100 xwininfo -root
  }

  # Pointer and clicks through the X server the program runs on (XTEST,
  # also on Xwayland): they reach X windows. A native Wayland window, and a
  # panel that is a Wayland client, need the compositor's own seat, which
  # these headless compositors start without a pointer: not tried there.
  move() { xdotool mousemove "$1" "$2"; }
  click() { xdotool click "$1"; }
  panel_is_x=1

  # --- The desktops --------------------------------------------------------------
  # Each leaves DISPLAY at the X server the program runs on (Xwayland on a
  # Wayland desktop), says whether its panel is an X client, and starts the
  # panel.
  icon_at=""  # "x y" of the tray icon in the panel, where it can be found

  start_xfce() {
    xvfb && session_bus || return 1
    mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
    cat >"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=640;y=785"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="length" type="uint" value="100"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
EOF
    cat >"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfwm4.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="use_compositing" type="bool" value="true"/>
  </property>
</channel>
EOF
    xfwm4 --compositor=on >"$work/wm.log" 2>&1 &
    pids+=($!)
    xfce4-panel >"$work/panel.log" 2>&1 &
    pids+=($!)
    # The program chooses its mode once, at start: the compositor first.
    "$selection_owned" _NET_WM_CM_S0 || echo "xfwm4 runs without its compositor"
    "$probe" host 30
  }

  start_lxqt() {
    xvfb && session_bus || return 1
    mkdir -p "$XDG_CONFIG_HOME/lxqt"
    printf '[General]\n__userfile__=true\npanels=panel1\n\n[panel1]\nplugins=statusnotifier\nposition=Bottom\n\n[statusnotifier]\ntype=statusnotifier\n' \
      >"$XDG_CONFIG_HOME/lxqt/panel.conf"
    openbox >"$work/wm.log" 2>&1 &
    pids+=($!)
    lxqt-panel >"$work/panel.log" 2>&1 &
    pids+=($!)
    "$probe" host 30
  }

  start_kwin_x11() {
    xvfb && session_bus || return 1
    kwin_x11 >"$work/wm.log" 2>&1 &
    pids+=($!)
    plasmashell >"$work/panel.log" 2>&1 &
    pids+=($!)
    "$probe" host 60
  }

  # kwin_wayland carries a file capability that an unprivileged container
  # cannot raise: a copy of the binary, which has none, runs.
  start_kwin_wayland() {
    session_bus || return 1
    local kwin
    kwin=$(command -v kwin_wayland)
    if command -v getcap >/dev/null && [[ -n $(getcap "$kwin") ]]; then
      cp "$kwin" "$work/kwin_wayland" && kwin=$work/kwin_wayland
    fi
    export WAYLAND_DISPLAY=wayland-try
    "$kwin" --virtual --xwayland --width 1280 --height 800 --socket "$WAYLAND_DISPLAY" \
      >"$work/wm.log" 2>&1 &
    pids+=($!)
    waitfor 300 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || return 1
    waitfor 300 grep -q "Xwayland" "$work/wm.log"
    DISPLAY=:$(find /tmp/.X11-unix -name 'X*' -printf '%f\n' | sed 's/^X//' | sort -n | tail -1)
    export DISPLAY
    plasmashell >"$work/panel.log" 2>&1 &
    pids+=($!)
    panel_is_x=0
    "$probe" host 60
  }

  # GNOME Shell asks the login manager on the system bus about the seat: a
  # private system bus answers for it.
  start_gnome() {
    dbus-daemon --system --nofork --nopidfile --address="unix:path=$work/system_bus" \
      >"$work/system_bus.log" 2>&1 &
    pids+=($!)
    waitfor 100 test -S "$work/system_bus"
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system_bus
    session_bus || return 1
    gnome-shell --headless --wayland --virtual-monitor 1280x800 --no-x11 >"$work/wm.log" 2>&1 &
    pids+=($!)
    waitfor 300 gdbus call --session --dest org.gnome.Shell.Extensions \
      --object-path /org/gnome/Shell/Extensions \
      --method org.gnome.Shell.Extensions.EnableExtension ubuntu-appindicators@ubuntu.com
    DISPLAY=:$(find /tmp/.X11-unix -name 'X*' -printf '%f\n' | sed 's/^X//' | sort -n | tail -1)
    export DISPLAY
    panel_is_x=0
    "$probe" host 30
  }

  # sway refuses to run as root; everything of this desktop runs as an
  # unprivileged user of its own.
  start_sway() {
    session_bus || return 1
    mkdir -p "$XDG_CONFIG_HOME/sway"
    cat >"$XDG_CONFIG_HOME/sway/config" <<'EOF'
output HEADLESS-1 resolution 1280x800 position 0 0
xwayland enable
focus_follows_mouse no
bar {
  position bottom
  status_command true
  tray_output *
}
EOF
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
      sway -c "$XDG_CONFIG_HOME/sway/config" >"$work/wm.log" 2>&1 &
    pids+=($!)
    waitfor 200 compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*" || return 1
    SWAYSOCK=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'sway-ipc.*' | head -1)
    WAYLAND_DISPLAY=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'wayland-[0-9]*' ! -name '*.lock' -printf '%f\n' | head -1)
    export SWAYSOCK WAYLAND_DISPLAY
    # Xwayland starts with the first X client, and sway tells its own
    # children where it is.
    swaymsg -q exec "echo \$DISPLAY > $work/xdisplay"
    waitfor 100 test -s "$work/xdisplay" || return 1
    DISPLAY=$(cat "$work/xdisplay")
    export DISPLAY
    panel_is_x=0
    "$probe" host 30
  }

  # --- The checks ----------------------------------------------------------------

  flies() { # "id x y" of each fly, one a line
    xwininfo -root -children 2>/dev/null |
      sed -En 's/^ *(0x[0-9a-f]+) "frmPngFly[0-9]*".* 60x60\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2 \3/p'
  }
  fly_count() { flies | wc -l; }
  has_flies() { [[ $(fly_count) -ge $1 ]]; }
  settings_shown() { xwininfo -root -tree 2>/dev/null | grep -q '"Buzzmote 1.5"'; }
  own_menu() { # "x y" of the program's own popup menu, when one is open
    xwininfo -root -children 2>/dev/null | grep '("buzzmote"' | grep -v frmPngFly |
      sed -En 's/.* ([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2 \3 \4/p' |
      while read -r w h x y; do
        ((h > 150 && w < 400)) && { echo "$x $y"; return 0; }
      done
    return 1
  }

  toplevel_of() { # the window's ancestor just below the root, as a hex id
    local w=$(($1)) parent root
    root=$(($(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')))
    while :; do
      parent=$(($(xwininfo -children -id "$w" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')))
      ((parent == root || parent == 0)) && break
      w=$parent
    done
    printf '0x%x\n' "$w"
  }

  run_checks() {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"Flies"=dword:00000003\r\n"FlyAway"=dword:00000001\r\n"OnTop"=dword:00000001\r\n"StartUp"=dword:00000000\r\n' \
      >"$XDG_CONFIG_HOME/BuzzmotePro/registry.reg"
    # These checks find the flies as X windows: where the compositor would
    # take them as its own layer surfaces (sway, KWin), they are kept on
    # Xwayland (tests/wayland/check-sway.sh tries the native ones).
    BUZZMOTE_PLATFORM=x11 "$buzzmote" >"$work/buzzmote.log" 2>&1 &
    program=$!
    pids+=("$program")
    if ! waitfor 300 has_flies 3; then
      cell[flies]="no"
      return
    fi
    if grep -q "per-pixel alpha" "$work/buzzmote.log"; then
      cell[flies]="yes, per-pixel alpha"
    else
      cell[flies]="yes, shaped (no compositor)"
    fi

    # Another program's window over most of the screen, mapped after the flies.
    xev -geometry 1240x700+0+0 -event button -name catcher >"$work/xev.log" 2>&1 &
    pids+=($!)
    waitfor 100 xwininfo -name catcher
    sleep 1
    local catcher top catcher_at first_fly_at
    catcher=$(xdotool search --name '^catcher$' 2>/dev/null | head -1)
    top=$(toplevel_of "$catcher")
    # xwininfo lists the top of the stack first.
    catcher_at=$(xwininfo -root -children | grep -n "^ *$top " | cut -d: -f1 | head -1)
    first_fly_at=$(xwininfo -root -children | grep -n '"frmPngFly' | cut -d: -f1 | head -1)
    if [[ -n $catcher_at && -n $first_fly_at ]]; then
      ((first_fly_at < catcher_at)) && cell[ontop]="yes" || cell[ontop]="no"
    fi

    # A clear corner of a fly resting over the catcher.
    kill -STOP "$program"
    local id fx fy
    read -r id fx fy < <(flies | awk '$2 > 10 && $3 > 10 && $2 < 1170 && $3 < 630' | head -1)
    cell[clickw]="not tried: no pointer reaches a Wayland window here"
    [[ -z ${WAYLAND_DISPLAY:-} ]] && cell[clickw]="- (X11)"
    if [[ -n ${id:-} ]] && move $((fx + 1)) $((fy + 1)); then
      sleep 0.3
      click 1
      sleep 0.5
      grep -q ButtonPress "$work/xev.log" && cell[clickx]="yes" || cell[clickx]="no"
    fi
    kill -CONT "$program"

    # The pointer onto a fly's body.
    if [[ -n ${id:-} ]] && move 1270 790; then
      read -r id fx fy < <(flies | awk '$2 > 10 && $3 > 10 && $2 < 1170 && $3 < 630' | head -1)
      if [[ -n ${id:-} ]]; then
        local before="$fx $fy"
        move $((fx + 30)) $((fy + 30))
        sleep 1
        local now
        now=$(flies | awk -v id="$id" '$1 == id {print $2, $3}')
        [[ -z $now ]] && now="-10000 -10000"
        read -r nx ny <<<"$now"
        if (((nx - fx) ** 2 + (ny - fy) ** 2 > 200 ** 2)); then cell[flee]="yes"; else cell[flee]="no ($before -> $now)"; fi
      fi
    fi

    # The tray icon and its menu, through the panel.
    if "$probe" item 10 >"$work/item" 2>&1; then
      cell[tray]="yes, over D-Bus"
      "$probe" menu >"$work/menu" 2>&1 || true
      grep -q "Add 5 flies" "$work/menu" && cell[tray]+=" (menu exported)"
    elif xwininfo -root -tree | grep -qi 'buzzmote.*[0-9]x[0-9]' &&
      xdotool search --classname trayer >/dev/null 2>&1; then
      cell[tray]="yes, XEmbed"
    else
      cell[tray]="none"
    fi
    if ((!panel_is_x)); then
      cell[menu]="not tried: the panel is a Wayland client, the seat has no pointer"
      cell[settings]=${cell[menu]}
    elif [[ -n $icon_at && ${cell[tray]} != none ]]; then
      local n
      n=$(fly_count)
      move $icon_at && click 3
      sleep 1
      local opened
      if opened=$(own_menu); then
        cell[menu]="the program's own menu, at $opened"
        xdotool key Escape 2>/dev/null
      else
        xdotool key Down Down Down Return 2>/dev/null
        if waitfor 50 has_flies $((n + 5)); then cell[menu]="yes"; else cell[menu]="nothing opens"; fi
      fi
      move $icon_at && click 1
      if waitfor 50 settings_shown; then cell[settings]="yes"; else cell[settings]="no"; fi
    fi

    if "$post" >"$work/post.log" 2>&1 && waitfor 100 bash -c "! kill -0 $program"; then
      wait "$program"
      [[ $? -eq 0 ]] && cell[post]="yes" || cell[post]="ended, not with 0"
    else
      cell[post]="no"
    fi
  }

  # Where each panel puts the first tray icon, found from its window.
  find_icon() {
    local class win geo x y w best=0 px=0 py=0
    case $one in
      xfce) class=xfce4-panel ;;
      lxqt) class=lxqt-panel ;;
      *) return ;;
    esac
    # The panel's bar is its widest window; its only plugin, the tray, holds
    # the program's icon first.
    for win in $(xdotool search --classname "$class" 2>/dev/null); do
      geo=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} END {print x, y, w}')
      read -r x y w <<<"$geo"
      ((w > best)) && { best=$w; px=$x; py=$y; }
    done
    ((best > 0)) || return
    icon_at="$((px + 15)) $((py + 15))"
  }


  "start_${one//-/_}" >"$work/start.log" 2>&1 || {
    cell[flies]="did not start"
    row
    exit 0
  }
  find_icon
  [[ -n ${TRACE:-} ]] && set -x
  run_checks >"$work/checks.log" 2>&1
  row
  exit 0
fi

# --- The matrix --------------------------------------------------------------------

echo "# buzzmote on Linux desktops, $(date -u +%Y-%m-%d)"
printf '| desktop | flies | flee | on top | click to an X window | click to a Wayland window | tray icon | its menu, through the panel | settings window (left click) | buzzmote-post |\n'
printf '|---|---|---|---|---|---|---|---|---|---|\n'
for d in "${desktops[@]}"; do
  [[ -n ${packages[$d]:-} ]] || { echo "unknown desktop: $d" >&2; continue; }
  if ((install)); then
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
      ${packages[$d]} >/dev/null 2>&1
  fi
  missing=""
  for t in ${needs[$d]} $common_tools; do command -v "$t" >/dev/null || missing+=" $t"; done
  if [[ -n $missing ]]; then
    echo "| $d | not tried: no$missing |  |  |  |  |  |  |  |  |"
    continue
  fi
  if [[ $d == sway && $(id -u) -eq 0 ]]; then
    id buzzmote-try >/dev/null 2>&1 || useradd -m buzzmote-try
    line=$(runuser -u buzzmote-try -- bash "$0" --build "$build" --one "$d")
  else
    line=$(timeout 300 bash "$0" --build "$build" --one "$d")
  fi
  echo "| ${line//$'\t'/ | } |"
done
