#!/usr/bin/env bash
# buzzmote on the Linux desktops people run, each started headless in turn,
# tried as a new user would try it, and a table of what works.
#
#   bash scripts/try-desktops.sh [--install] [--build DIR] [DESKTOP...]
#
# DESKTOP: gnome gnome-appindicator kwin-wayland kwin-wayland-1.5 kwin-x11
# sway xfce lxqt (default: all of them; "gnome" is the stock shell, without a
# tray; "kwin-wayland-1.5" is KWin Wayland with its output at scale 1.5).
# --install first installs each desktop's Debian packages (GNOME Shell and
# Plasma take a few GB and a long while); without it a desktop whose
# programs are missing is reported as not tried. Not part of the test
# command. Needs a build (default: build/) with buzzmote, buzzmote-post and
# the tests' panel probe (tests/x11/x11_panel_probe); for KWin Wayland's
# pointer also tests/wayland/kwin_fake_input, which builds where the package
# plasma-wayland-protocols is installed, and to see its flies
# tests/wayland/kwin_screenshot and tests/wayland/fly_finder. Runs as root (it
# makes an unprivileged user for sway) or as that user for sway alone.
#
# On each desktop:
#   flies     the flies show (8 fly windows), with per-pixel alpha or shaped
#   flee      the pointer on a fly makes it flee
#   on top    the flies stay above another program's window mapped later
#   under full-screen
#             while a native Wayland window is full-screen and active, no fly
#             shows over it, and they show again once it leaves full-screen
#   click X   a click on a clear pixel of a fly reaches an X window below
#   click W   ... and a native Wayland window below (Wayland desktops)
#   tray      where the tray icon went: D-Bus (StatusNotifierItem) or XEmbed;
#             with no tray, whether a desktop notification said so
#   menu      the tray icon's menu through the panel itself: a right click on
#             the icon, then "Add 5 flies" chosen there (by the pointer where
#             the panel tells where its items are, else with the keyboard)
#   settings  a left click on the icon shows the settings window (else a
#             double click; with no tray, the launcher's Settings action)
#   post      buzzmote-post ends the program with 0
# A cell says "yes", "no", or why it was not tried.
#
# Pointer and keys go in the way each desktop lets a program drive it: XTEST
# on an X server; on GNOME Shell mutter's RemoteDesktop service
# (scripts/desktops/mutter-input.js), which moves the compositor's own
# pointer, so it reaches the top bar and Wayland windows too; on KWin Wayland
# its fake-input interface (kwin_fake_input). On GNOME a small extension of
# this script's own (scripts/desktops/panel-probe@buzzmote.test) says where
# the top bar's icons, menu items and windows are; on Plasma the shell's and
# KWin's scripting interfaces say where the tray and the windows are. Flies
# that are no X windows are found in a screenshot: on KWin Wayland in what
# KWin composites (tests/wayland/kwin_screenshot), against one taken while
# KWin shows the program's canvas see-through (what lies below the flies),
# each fly matched pixel for pixel by tests/wayland/fly_finder; sway lists no
# layer surfaces and takes no such second picture, so there the flies are
# counted in a screenshot (scripts/desktops/changed-shapes.py).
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
[[ ${#desktops[@]} -eq 0 ]] && desktops=(gnome gnome-appindicator kwin-wayland kwin-wayland-1.5 kwin-x11 sway xfce lxqt)
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd) || { echo "no build in $build" >&2; exit 2; }
buzzmote=$build/app/buzzmote
post=$build/app/buzzmote-post
probe=$build/tests/x11/x11_panel_probe
selection_owned=$build/tests/wayland/selection_owned
fake_input=$build/tests/wayland/kwin_fake_input  # built where KDE's protocols are
kwin_shot=$build/tests/wayland/kwin_screenshot
click_logger=$build/tests/wayland/click_logger
finder=$build/tests/wayland/fly_finder
for f in "$buzzmote" "$post" "$probe" "$selection_owned"; do
  [[ -x $f ]] || { echo "missing $f: build first" >&2; exit 2; }
done

declare -A packages=(
  [gnome]="gnome-shell gjs xwayland weston"
  [gnome-appindicator]="gnome-shell gnome-shell-extension-appindicator gjs xwayland weston"
  [kwin-wayland]="kwin-wayland plasma-workspace plasma-desktop kactivitymanagerd qtwayland5 xwayland weston"
  [kwin-wayland-1.5]="kwin-wayland plasma-workspace plasma-desktop kactivitymanagerd qtwayland5 xwayland weston"
  [kwin-x11]="kwin-x11 plasma-workspace plasma-desktop kactivitymanagerd xvfb"
  [sway]="sway xwayland weston grim"
  [xfce]="xfwm4 xfce4-panel xfconf xvfb"
  [lxqt]="lxqt-panel openbox xvfb"
)
declare -A needs=(
  [gnome]="gnome-shell gjs weston-eventdemo"
  [gnome-appindicator]="gnome-shell gjs weston-eventdemo"
  [kwin-wayland]="kwin_wayland plasmashell kbuildsycoca5 weston-eventdemo"
  [kwin-wayland-1.5]="kwin_wayland plasmashell kbuildsycoca5 weston-eventdemo"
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
    for c in flies flee ontop fullscreen clickx clickw tray menu settings post; do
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

  # Pointer, clicks and keys. By default through the X server the program
  # runs on (XTEST, also on Xwayland): they reach X windows only. A desktop
  # whose compositor takes input from programs sets input= to its own way.
  input=xtest
  at=(0 0)
  move() {
    at=("$1" "$2")
    case $input in
      mutter) SCREEN=1280x800 gjs "$here/desktops/mutter-input.js" move "$1" "$2" ;;
      kwin) kwin_do move "$1" "$2" ;;
      *) xdotool mousemove "$1" "$2" ;;
    esac
  }
  click() { # click BUTTON [COUNT]
    case $input in
      mutter)
        # A new input device's first button goes nowhere on an X window until
        # that device has moved the pointer: a click moves there again first.
        local steps=(move "${at[@]}" click "$1")
        [[ ${2:-1} -eq 2 ]] && steps+=(wait 50 click "$1")
        SCREEN=1280x800 gjs "$here/desktops/mutter-input.js" "${steps[@]}"
        ;;
      kwin)
        local steps=(click "$1")
        [[ ${2:-1} -eq 2 ]] && steps+=(wait 50 click "$1")
        kwin_do "${steps[@]}"
        ;;
      *) xdotool click --repeat "${2:-1}" --delay 50 "$1" ;;
    esac
  }
  key() {
    case $input in
      mutter)
        local k steps=()
        for k; do steps+=(key "$k" wait 50); done
        gjs "$here/desktops/mutter-input.js" "${steps[@]}"
        ;;
      kwin)
        local k steps=()
        for k; do steps+=(key "$k" wait 50); done
        kwin_do "${steps[@]}"
        ;;
      *) xdotool key "$@" ;;
    esac
  }
  panel_is_x=1
  # Where a native Wayland window of the script's own is ("x y w h"), on the
  # desktops that can tell; empty elsewhere.
  wayland_window() { :; }
  # "x y w h" of the tray icon in the panel, and of a named item of its open
  # menu, on the desktops whose panel can tell; else empty.
  panel_icon() { :; }
  panel_menu_item() { :; }
  # "id x y" of each fly the compositor shows as a Wayland surface of its own,
  # on the desktops that can tell.
  wayland_flies() { :; }
  # The titles of the Wayland windows, on the desktops that can tell.
  wayland_titles() { :; }
  # How many shapes the program added above the panel, on desktops that list
  # no surfaces but take screenshots.
  seen_shapes() { :; }
  # On desktops that can take both: a screenshot of what the compositor
  # shows, in "$work/shot.ppm", and one of the same screen with the program's
  # flies see-through, in "$work/below.ppm"; shot_scale is their pixels per
  # logical pixel, the screen's scale.
  screenshot_pair() { return 1; }
  shot_scale=1
  # Makes an opaque native Wayland window of the script's own full-screen
  # and active (on), then not (off), on the desktops that can.
  wayland_fullscreen() { return 1; }
  # How the program shows its flies, where the desktop tells.
  wayland_canvas() { echo "yes, as Wayland surfaces"; }
  menu_has() { [[ -n $(panel_menu_item "$1") ]]; }
  has_wayland_window() { [[ -n $(wayland_window) ]]; }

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

  # What a Plasma session starts beside the shell: the daemon that holds the
  # tray's StatusNotifierWatcher, loaded as the session loads it. The
  # session's D-Bus services start with the session's display in their
  # environment.
  plasma_services() {
    gdbus call --session --dest org.kde.kded5 --object-path /kded \
      --method org.kde.kded5.loadModule statusnotifierwatcher
  }
  # The tray icon is the first cell of Plasma's system tray (programs' icons
  # come before Plasma's own), which its shell's scripting interface places.
  plasma_panel_icon() {
    gdbus call --session --dest org.kde.plasmashell --object-path /PlasmaShell \
      --method org.kde.PlasmaShell.evaluateScript '
        var p = panels()[0], s = screenGeometry(p.screen), w = p.widgets();
        for (var i in w) {
          if (w[i].type != "org.kde.plasma.systemtray" || p.location != "bottom") continue;
          var g = w[i].geometry;
          print((s.x + g.x) + " " + (s.y + s.height - p.height + g.y) + " " + g.height + " " + g.height);
        }' 2>/dev/null | sed -n "s/^('\([-0-9. ]*\)',)$/\1/p" | awk 'NF == 4 {printf "%d %d %d %d\n", $1, $2, $3, $4}'
  }

  start_kwin_x11() {
    xvfb && session_bus || return 1
    export XDG_SESSION_TYPE=x11
    dbus-update-activation-environment DISPLAY XDG_SESSION_TYPE
    kwin_x11 >"$work/wm.log" 2>&1 &
    pids+=($!)
    plasmashell >"$work/panel.log" 2>&1 &
    pids+=($!)
    waitfor 300 gdbus introspect --session --dest org.kde.plasmashell --object-path /PlasmaShell
    plasma_services
    panel_icon() { plasma_panel_icon; }
    "$probe" host 60
  }

  # kwin_wayland carries a file capability that an unprivileged container
  # cannot raise: a copy of the binary, which has none, runs. KWin hands its
  # fake-input interface to the programs a desktop file grants it to: the
  # script's own pointer tool gets one. Its screenshot interface KWin 5.27
  # hands to anyone only when told so by its environment: a desktop file
  # granting it (X-KDE-DBUS-Restricted-Interfaces) left the call unanswered.
  # SCALE: the output's; its size, 1280x800, is in logical pixels.
  start_kwin_wayland() {
    local scale=${1:-1}
    session_bus || return 1
    local kwin
    kwin=$(command -v kwin_wayland)
    if command -v getcap >/dev/null && [[ -n $(getcap "$kwin") ]]; then
      cp "$kwin" "$work/kwin_wayland" && kwin=$work/kwin_wayland
    fi
    if [[ -x $fake_input ]]; then
      mkdir -p "$HOME/.local/share/applications"
      printf '[Desktop Entry]\nType=Application\nName=Desktop matrix input\nExec=%s\nNoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n' \
        "$fake_input" >"$HOME/.local/share/applications/buzzmote-try-input.desktop"
      kbuildsycoca5 >/dev/null 2>&1
    fi
    export WAYLAND_DISPLAY=wayland-try XDG_SESSION_TYPE=wayland
    # KWin tells its first program where Xwayland is; that program is the
    # Plasma shell, as in a Plasma session.
    KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$kwin" --virtual --xwayland --socket "$WAYLAND_DISPLAY" \
      --width 1280 --height 800 --scale "$scale" \
      "sh -c 'echo \$DISPLAY >$work/xdisplay; dbus-update-activation-environment DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE; exec plasmashell >$work/panel.log 2>&1'" \
      >"$work/wm.log" 2>&1 &
    pids+=($!)
    waitfor 300 test -s "$work/xdisplay" || return 1
    DISPLAY=$(cat "$work/xdisplay")
    export DISPLAY
    waitfor 100 xwininfo -root || return 1
    waitfor 300 gdbus introspect --session --dest org.kde.plasmashell --object-path /PlasmaShell
    plasma_services
    panel_is_x=0
    panel_icon() { plasma_panel_icon; }
    # One pointer tool for the whole run: KWin closes a panel's menu when
    # the input device that opened it goes away.
    if [[ -x $fake_input ]] && "$fake_input" wait 1; then
      coproc FAKE { exec "$fake_input" 2>>"$work/fake_input.log"; }
      pids+=("$FAKE_PID")
      kwin_do() {
        local answer
        echo "$*" >&"${FAKE[1]}" && read -r -t 10 answer <&"${FAKE[0]}" && [[ $answer == ok ]]
      }
      input=kwin
    fi
    # KWin's own scripting says where its windows are, into its log.
    printf '%s\n' 'var c = workspace.clientList();' \
      'for (var i = 0; i < c.length; i++) { var g = c[i].frameGeometry;' \
      '  print("window " + g.x + " " + g.y + " " + g.width + " " + g.height + " " + c[i].caption); }' \
      >"$work/windows.js"
    kwin_script() { # runs a KWin script, prints what it printed
      local id mark=$RANDOM$RANDOM
      { echo "print('begin $mark');"; cat "$1"; echo "print('end $mark');"; } >"$work/script.js"
      id=$(gdbus call --session --dest org.kde.KWin --object-path /Scripting \
        --method org.kde.kwin.Scripting.loadScript "$work/script.js" "s$mark" | tr -dc 0-9)
      gdbus call --session --dest org.kde.KWin --object-path "/$id" --method org.kde.kwin.Script.run >/dev/null
      waitfor 20 grep -aq "^js: end $mark" "$work/wm.log"
      sed -n "/^js: begin $mark/,/^js: end $mark/p" "$work/wm.log" | sed 's/^js: //'
      gdbus call --session --dest org.kde.KWin --object-path /Scripting \
        --method org.kde.kwin.Scripting.unloadScript "s$mark" >/dev/null
    }
    wayland_window() {
      kwin_script "$work/windows.js" | awk '/^window .* clicks$/ {print $2, $3, $4, $5; exit}'
    }
    wayland_titles() { kwin_script "$work/windows.js" | sed -n 's/^window [-0-9]* [-0-9]* [0-9]* [0-9]* //p'; }
    # The program's canvases, the layer surfaces without a title that its
    # flies are subsurfaces of: KWin lists them, not the flies. Made
    # see-through for a moment, they leave what lies below the flies.
    local opacity
    for opacity in 0 1; do
      printf '%s\n' 'var c = workspace.clientList();' \
        'for (var i = 0; i < c.length; i++) { var g = c[i].frameGeometry;' \
        '  if (c[i].resourceClass != "buzzmote" || c[i].caption != "") continue;' \
        "  c[i].opacity = $opacity;" \
        '  print("canvas " + g.x + " " + g.y + " " + g.width + " " + g.height + " " + c[i].layer); }' \
        >"$work/canvas$opacity.js"
    done
    wayland_canvas() {
      # KWin's layers: 2 the windows', 4 above them, 6 the active
      # full-screen window's.
      kwin_script "$work/canvas1.js" | awk '$1 == "canvas" {
          n++; size = $4 "x" $5; layer = $6 == 4 ? "above the windows" : $6 == 1 ? "below the windows" : "in KWin layer " $6}
        END {
          if (!n) {print "no canvas listed by KWin"; exit}
          printf "yes, as subsurfaces of %d layer surface%s (%s, %s)\n", n, n == 1 ? "" : "s", size, layer
        }'
    }
    if [[ -x $kwin_shot && -x $finder ]]; then
      shot_scale=$scale
      screenshot_pair() {
        [[ -n $(kwin_script "$work/canvas0.js" | grep '^canvas') ]] || return 1
        "$kwin_shot" "$work/below.ppm"
        local taken=$?
        kwin_script "$work/canvas1.js" >/dev/null
        ((taken == 0)) && "$kwin_shot" "$work/shot.ppm"
      }
    fi
    # An opaque native Wayland window of the tests' own (a translucent one
    # would show the flies below it), made full-screen and active, and
    # closed again once it has left full-screen: done once KWin has given
    # it the size it asked for.
    if [[ -x $click_logger ]]; then
      local state
      for state in true false; do
        printf '%s\n' 'var c = workspace.clientList();' \
          'for (var i = 0; i < c.length; i++) { if (c[i].caption != "click logger") continue;' \
          "  c[i].fullScreen = $state; workspace.activeClient = c[i]; }" >"$work/full-screen-$state.js"
      done
      printf '%s\n' 'var c = workspace.clientList();' \
        'for (var i = 0; i < c.length; i++) { if (c[i].caption != "click logger") continue;' \
        '  var g = c[i].frameGeometry; print("full-screen " + c[i].fullScreen + " " + g.width + "x" + g.height +' \
        '    " " + (workspace.activeClient == c[i])); }' >"$work/full-screen.js"
      logger_state() { kwin_script "$work/full-screen.js" | grep '^full-screen'; }
      wayland_fullscreen() {
        if [[ $1 == on ]]; then
          "$click_logger" 400 300 >"$work/full-screen-logger.log" 2>&1 &
          full_screen_logger=$!
          pids+=("$full_screen_logger")
          waitfor 100 eval '[[ -n $(logger_state) ]]' || return 1
          kwin_script "$work/full-screen-true.js" >/dev/null
          waitfor 50 eval '[[ $(logger_state) == "full-screen true 1280x800 true" ]]'
        else
          kwin_script "$work/full-screen-false.js" >/dev/null
          waitfor 50 eval '[[ $(logger_state) == "full-screen false 400x300 "* ]]'
          local left=$?
          kill "$full_screen_logger" 2>/dev/null
          wait "$full_screen_logger" 2>/dev/null
          return $left
        fi
      }
    fi
    "$probe" host 60
  }

  start_kwin_wayland_1_5() { start_kwin_wayland 1.5; }

  # GNOME Shell asks the login manager on the system bus about the seat. A
  # private system bus that knows no services answers "no such service",
  # which the shell takes calmly (the host's bus would try to start logind,
  # and the shell gives up when that fails).
  start_gnome() {
    cat >"$work/system_bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="signal"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
EOF
    dbus-daemon --config-file="$work/system_bus.conf" --nofork --nopidfile \
      >"$work/system_bus.log" 2>&1 &
    pids+=($!)
    waitfor 100 test -S "$work/system_bus" || return 1
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system_bus
    session_bus || return 1
    local extensions=$HOME/.local/share/gnome-shell/extensions
    mkdir -p "$extensions"
    cp -r "$here/desktops/panel-probe@buzzmote.test" "$extensions/"
    gnome-shell --headless --wayland --virtual-monitor 1280x800 >"$work/wm.log" 2>&1 &
    pids+=($!)
    waitfor 300 grep -q "GNOME Shell started" "$work/wm.log" || return 1
    local e wanted=(panel-probe@buzzmote.test)
    [[ $one == gnome-appindicator ]] && wanted+=(ubuntu-appindicators@ubuntu.com)
    for e in "${wanted[@]}"; do
      gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Extensions.EnableExtension "$e" || return 1
    done
    waitfor 50 test -s "$XDG_RUNTIME_DIR/panel-probe" || return 1
    # The display numbers the shell chose, not the newest socket: other X
    # servers may run beside it.
    DISPLAY=:$(sed -n 's/.*Using public X11 display :\([0-9]*\).*/\1/p' "$work/wm.log" | head -1)
    XAUTHORITY=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name '.mutter-Xwaylandauth.*' | head -1)
    WAYLAND_DISPLAY=$(sed -n "s/.*Using Wayland display name '\([^']*\)'.*/\1/p" "$work/wm.log" | head -1)
    export DISPLAY XAUTHORITY WAYLAND_DISPLAY
    waitfor 100 xwininfo -root || return 1
    input=mutter
    panel_is_x=0
    # The shell starts in its overview, as at a log-in; a user leaves it
    # first (a key pressed while it still opens is lost).
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      grep -qx "overview 0" "$XDG_RUNTIME_DIR/panel-probe" && break
      key Escape
      sleep 1
    done
    grep -qx "overview 0" "$XDG_RUNTIME_DIR/panel-probe" || return 1
    wayland_window() {
      awk '$1 == "window" && $2 == "wayland" && $7 == "clicks" {print $3, $4, $5, $6; exit}' \
        "$XDG_RUNTIME_DIR/panel-probe"
    }
    panel_icon() {
      awk '$1 == "indicator" && $2 ~ /^appindicator-/ {print $3, $4, $5, $6; exit}' \
        "$XDG_RUNTIME_DIR/panel-probe"
    }
    panel_menu_item() {
      awk -v label="$1" '$1 == "item" {
        l = $2; for (i = 3; i <= NF - 4; i++) l = l " " $i
        if (l == label) {print $(NF-3), $(NF-2), $(NF-1), $NF; exit}
      }' "$XDG_RUNTIME_DIR/panel-probe"
    }
    [[ $one == gnome ]] && return 0
    "$probe" host 30
  }
  start_gnome_appindicator() { start_gnome; }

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
    wayland_titles() { swaymsg -t get_tree | sed -n 's/^ *"name": "\(.*\)",$/\1/p'; }
    panel_is_x=0
    "$probe" host 30 || return 1
    # sway lists no layer surfaces: what the program adds to the screen
    # shows in a screenshot against one taken before it starts.
    if command -v grim >/dev/null; then
      sleep 1
      grim -t ppm "$work/before.ppm"
      seen_shapes() {
        grim -t ppm "$work/after.ppm" &&
          python3 "$here/desktops/changed-shapes.py" "$work/before.ppm" "$work/after.ppm" 760
      }
    fi
  }

  # --- The checks ----------------------------------------------------------------

  # "id x y" of each fly, one a line: its X window, or where the program
  # shows its flies as Wayland surfaces, what the compositor says of them.
  x_flies() {
    xwininfo -root -children 2>/dev/null |
      sed -En 's/^ *(0x[0-9a-f]+) "frmPngFly[0-9]*".* 60x60\+(-?[0-9]+)\+(-?[0-9]+) .*/\1 \2 \3/p'
  }
  # What fly_finder sees in a fresh pair of screenshots, in logical pixels:
  # "fly X Y CLEAR_X CLEAR_Y BODY_X BODY_Y" for each whole fly matched pixel
  # for pixel (X Y its square's corner, then a clear pixel of its square and
  # one of its body), "patch X0 Y0 X1 Y1" for anything else that the
  # flies' canvas shows (a fly cut by the screen's edge, flies on each other).
  sightings() {
    screenshot_pair >/dev/null 2>&1 || return 1
    "$finder" "$work/shot.ppm" "$work/below.ppm" --scale "$shot_scale" >"$work/sightings" || return 1
    awk -v s="$shot_scale" '
      function l(v) { return int(v / s + 0.5) }
      $1 == "fly" {print "fly", l($2), l($3), l($5), l($6), l($7), l($8)}
      $1 == "patch" {print "patch", l($2), l($3), l($4), l($5)}' "$work/sightings"
  }
  # The flies' ids are where they were seen: a fly is found again by where it is.
  shot_flies() { sightings | awk '$1 == "fly" {print $2 "," $3, $2, $3, $4, $5, $6, $7}'; }
  flies() {
    case ${fly_path:-x} in
      wayland) wayland_flies ;;
      shots) shot_flies ;;
      *) x_flies ;;
    esac
  }
  # Every fly, whole or not; in a screenshot, flies lying on each other count as one.
  fly_count() {
    if [[ ${fly_path:-x} == shots ]]; then sightings | wc -l; else flies | wc -l; fi
  }
  has_flies() { [[ $(fly_count) -ge $1 ]]; }
  # Whether anything of the flies shows in the square of side 60 at X Y.
  seen_in_square() {
    sightings | awk -v x="$1" -v y="$2" '
      $1 == "fly" {x0 = $2; y0 = $3; x1 = $2 + 59; y1 = $3 + 59}
      $1 == "patch" {x0 = $2; y0 = $3; x1 = $4; y1 = $5}
      x0 < x + 60 && x1 >= x && y0 < y + 60 && y1 >= y {found = 1}
      END {exit !found}'
  }
  flies_shown() { # has_flies, whichever way the program shows them
    local way
    for way in x wayland shots; do
      fly_path=$way
      has_flies "$1" && return 0
    done
    fly_path=x
    return 1
  }
  settings_shown() {
    xwininfo -root -tree 2>/dev/null | grep -q '"Buzzmote 1.5"' ||
      wayland_titles | grep -qx 'Buzzmote 1.5'
  }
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

  # "id x y ..." of flies whose top-left corner (a clear pixel) lies inside the
  # rectangle "x y w h" and, when a second one is given, outside that one;
  # where the fly's line tells a clear pixel of its own, that one too.
  flies_in() {
    local x y w h ox=-1 oy=-1 ow=0 oh=0
    read -r x y w h <<<"$1"
    [[ -n ${2:-} ]] && read -r ox oy ow oh <<<"$2"
    flies | awk -v x="$x" -v y="$y" -v w="$w" -v h="$h" \
      -v ox="$ox" -v oy="$oy" -v ow="$ow" -v oh="$oh" '
      function inside(px, py, rx, ry, rw, rh) { return px >= rx && py >= ry && px < rx + rw && py < ry + rh }
      inside($2 + 1, $3 + 1, x + 5, y + 5, w - 10, h - 10) &&
        !inside($2 + 1, $3 + 1, ox, oy, ow, oh) && inside($2 + 30, $3 + 30, x, y, w, h) &&
        (NF < 5 || inside($4, $5, x + 5, y + 5, w - 10, h - 10) && !inside($4, $5, ox, oy, ow, oh))'
  }
  centre() { # the middle of "x y w h"
    local x y w h
    read -r x y w h <<<"$1"
    echo "$((x + w / 2)) $((y + h / 2))"
  }

  run_checks() {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\r\n"Flies"=dword:00000008\r\n"FlyAway"=dword:00000001\r\n"OnTop"=dword:00000001\r\n"StartUp"=dword:00000000\r\n' \
      >"$XDG_CONFIG_HOME/BuzzmotePro/registry.reg"
    # With no tray to show the icon in, the program tells the user by a
    # desktop notification, which a monitor on the session bus sees.
    if [[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
      dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
        >"$work/notify.log" 2>&1 &
      pids+=($!)
    fi
    # Verbose: the log tells which kind of window the flies are.
    "$buzzmote" --verbose >"$work/buzzmote.log" 2>&1 &
    program=$!
    pids+=("$program")
    if ! waitfor 300 flies_shown 8; then
      # Flies as Wayland surfaces on a desktop that does not list them: what
      # needs no fly is still tried.
      if [[ -n ${WAYLAND_DISPLAY:-} ]] && kill -0 "$program" 2>/dev/null; then
        cell[flies]="not seen: no X windows, and the desktop does not list Wayland surfaces"
        local shapes
        shapes=$(seen_shapes 2>"$work/shapes.log")
        [[ $shapes =~ ^[0-9]+$ ]] && ((shapes > 0)) &&
          cell[flies]="yes, as Wayland surfaces: $shapes shapes in a screenshot (the desktop does not list them)"
        local c
        for c in flee ontop clickx clickw; do cell[$c]="not tried: no way to find a fly here"; done
        fly_path=unseen
      else
        cell[flies]="no"
        return
      fi
    fi
    if [[ $fly_path == unseen ]]; then
      :
    elif [[ $fly_path == wayland ]]; then
      cell[flies]="yes, as Wayland layer surfaces"
      cell[ontop]="not tried: the flies are no X windows here"
    elif [[ $fly_path == shots ]]; then
      # A fly is matched only with its whole square on the screen: a patch
      # within a square's side of the screen's edge may be a fly whose
      # square crosses it. Any other patch is flies lying on each other, or a
      # fly drawn otherwise than pixel for pixel (blurred, at a fractional
      # scale).
      local seen
      seen=$(sightings | awk '
        function edge() { return $2 < 60 || $3 < 60 || $4 > 1219 || $5 > 739 }
        $1 == "fly" {whole++}
        $1 == "patch" && edge() {cut++}
        $1 == "patch" && !edge() {other++}
        END {printf "%d whole, matched pixel for pixel, %d at the edge, %d other patches\n", whole, cut, other}')
      cell[flies]="$(wayland_canvas), per-pixel alpha: in a screenshot $seen"
      [[ $shot_scale != 1 ]] && cell[flies]+=" (the sprites made for scale $shot_scale)"
      cell[ontop]="not tried: no fly rested over a window"
    elif grep -q "per-pixel alpha" "$work/buzzmote.log"; then
      cell[flies]="yes, per-pixel alpha"
    else
      cell[flies]="yes, shaped (no compositor)"
    fi

    if [[ $fly_path != unseen ]]; then
      # Another program's window, mapped after the flies, and on a Wayland
      # desktop a native Wayland window beside it, which logs the clicks it
      # gets. The two do not overlap: a desktop that keeps a new window below
      # the active one (KWin) or raises the one clicked last would otherwise
      # decide which one a click reaches.
      local wayland="" geometry=1240x700+0+0
      if [[ -n ${WAYLAND_DISPLAY:-} ]] && command -v weston-eventdemo >/dev/null; then
        stdbuf -oL weston-eventdemo --title=clicks --log-button -w 500 -h 400 \
          >"$work/clicks.log" 2>&1 &
        pids+=($!)
        waitfor 100 has_wayland_window
        local wx wy ww wh
        read -r wx wy ww wh <<<"$(wayland_window)"
        if [[ -n $wh ]]; then
          # Inside the frame and title bar that the window draws itself.
          wayland="$((wx + 20)) $((wy + 50)) $((ww - 40)) $((wh - 70))"
          if ((wx > 1280 - wx - ww)); then
            geometry=$((wx - 20))x700+0+0
          else
            geometry=$((1280 - wx - ww - 20))x700+$((wx + ww + 10))+0
          fi
        fi
      fi
      xev -geometry "$geometry" -event button -name catcher >"$work/xev.log" 2>&1 &
      pids+=($!)
      waitfor 100 xwininfo -name catcher
      sleep 1
      local catcher top catcher_at first_fly_at catcher_box
      catcher=$(xdotool search --name '^catcher$' 2>/dev/null | head -1)
      top=$(toplevel_of "$catcher")
      catcher_box=$(xwininfo -id "$catcher" | awk '/Absolute upper-left X/ {x=$NF}
        /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
      # xwininfo lists the top of the stack first.
      catcher_at=$(xwininfo -root -children | grep -n "^ *$top " | cut -d: -f1 | head -1)
      first_fly_at=$(xwininfo -root -children | grep -n '"frmPngFly' | cut -d: -f1 | head -1)
      if [[ -n $catcher_at && -n $first_fly_at ]]; then
        ((first_fly_at < catcher_at)) && cell[ontop]="yes" || cell[ontop]="no"
      fi

      # A clear corner of a fly resting over the catcher, and one over the
      # Wayland window: the flies walk on a while until one rests there. First
      # a click where no fly is makes the window the active one, as the window
      # a user works in is.
      local id fx fy
      free_point() { # "x y" in the rectangle "x y w h" under no fly
        local x y w h
        read -r x y w h <<<"$1"
        flies | awk -v x="$x" -v y="$y" -v w="$w" -v h="$h" '
          {fx[NR] = $2; fy[NR] = $3}
          END {
            for (py = y + 20; py < y + h - 20; py += 30)
              for (px = x + 20; px < x + w - 20; px += 30) {
                free = 1
                for (i in fx) if (px >= fx[i] - 10 && px < fx[i] + 70 && py >= fy[i] - 10 && py < fy[i] + 70) free = 0
                if (free) {print px, py; exit}
              }
          }'
      }
      try_click() { # try_click LOG PATTERN RECT [EXCEPT]: yes, no or empty
        local point before cx cy
        kill -STOP "$program"
        point=$(free_point "$3")
        [[ -n $point ]] && move $point && click 1
        sleep 0.5
        kill -CONT "$program"
        before=$(grep -ci "$2" "$1")
        for _ in $(seq 12); do
          kill -STOP "$program"
          read -r id fx fy cx cy _ < <(flies_in "$3" "${4:-}" | head -1)
          if [[ -n ${id:-} ]]; then
            # Seen whole over the window, which was mapped after the flies.
            [[ $fly_path == shots ]] && touch "$work/seen-over-window"
            if [[ -n ${cx:-} ]]; then move "$cx" "$cy"; else move $((fx + 1)) $((fy + 1)); fi
            sleep 0.3
            click 1
            sleep 0.5
            kill -CONT "$program"
            (($(grep -ci "$2" "$1") > before)) && echo yes || echo no
            return
          fi
          kill -CONT "$program"
          sleep 2
        done
      }
      if [[ -z ${WAYLAND_DISPLAY:-} ]]; then
        cell[clickw]="- (X11)"
      elif [[ -z $wayland ]]; then
        cell[clickw]="not tried: the desktop does not tell where its Wayland windows are"
      elif [[ $input == xtest ]]; then
        cell[clickw]="not tried: no pointer reaches a Wayland window here"
      else
        cell[clickw]=$(try_click "$work/clicks.log" "button" "$wayland")
        [[ -z ${cell[clickw]} ]] && cell[clickw]="not tried: no fly rested over the Wayland window"
      fi

      cell[clickx]=$(try_click "$work/xev.log" ButtonPress "$catcher_box" "$wayland")
      [[ -z ${cell[clickx]} ]] && cell[clickx]="not tried: no fly rested over the X window"
      [[ -e $work/seen-over-window ]] && cell[ontop]="yes (a fly seen whole over a window mapped after it)"

      # The pointer onto the body of the fly nearest the middle of the screen,
      # which has room to flee.
      if move 1270 790; then
        local bx by
        # A fly found in a screenshot is found by its place: it stays there
        # until the pointer is on it.
        [[ $fly_path == shots ]] && kill -STOP "$program"
        read -r id fx fy _ _ bx by < <(flies | awk '$2 > 10 && $3 > 40 && $2 < 1170 && $3 < 630 {
          print ($2 - 610) ^ 2 + ($3 - 370) ^ 2, $0}' | sort -n | cut -d' ' -f2- | head -1)
        if [[ -n ${id:-} && $fly_path == shots ]]; then
          move "$bx" "$by"
          kill -CONT "$program"
          sleep 1
          if seen_in_square "$fx" "$fy"; then
            cell[flee]="no (still seen at $fx $fy)"
          else
            cell[flee]="yes"
          fi
        elif [[ -n ${id:-} ]]; then
          local before="$fx $fy"
          move $((fx + 30)) $((fy + 30))
          sleep 1
          local now
          now=$(flies | awk -v id="$id" '$1 == id {print $2, $3}')
          [[ -z $now ]] && now="-10000 -10000"
          read -r nx ny <<<"$now"
          if (((nx - fx) ** 2 + (ny - fy) ** 2 > 200 ** 2)); then cell[flee]="yes"; else cell[flee]="no ($before -> $now)"; fi
        fi
        kill -CONT "$program"
      fi

      # A native Wayland window goes full-screen and active: no fly shows
      # over it in four screenshots, and once it leaves full-screen they
      # show again.
      if [[ $fly_path == shots ]] && wayland_fullscreen on; then
        sleep 1
        local over="" seen taken=0
        for _ in 1 2 3 4; do
          if seen=$(sightings); then
            taken=$((taken + 1))
            over=$(head -1 <<<"$seen")
            [[ -n $over ]] && break
          fi
          sleep 0.5
        done
        cp "$work/shot.ppm" "$work/full-screen.ppm" 2>/dev/null
        wayland_fullscreen off
        if [[ -n $over ]]; then
          cell[fullscreen]="no, a fly shows over it ($over)"
        elif ((taken < 4)); then
          cell[fullscreen]="not tried: $((4 - taken)) of 4 screenshots failed"
        elif waitfor 100 has_flies 1; then
          cell[fullscreen]="yes"
        else
          cell[fullscreen]="no fly showed, nor again once it left full-screen"
        fi
      elif [[ $fly_path == shots ]]; then
        cell[fullscreen]="not tried: the desktop made no window full-screen"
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
      grep -q "string \"Buzzmote" "$work/notify.log" 2>/dev/null &&
        cell[tray]+="; a desktop notification tells the way in"
    fi
    local icon=""
    if [[ -n $(panel_icon) ]]; then
      icon=$(centre "$(panel_icon)")
    elif ((panel_is_x)); then
      icon=$icon_at
    fi
    if [[ ${cell[tray]} == none* ]]; then
      cell[menu]="- (no tray)"
      "$buzzmote" --settings >"$work/launcher.log" 2>&1
      if waitfor 50 settings_shown; then
        cell[settings]="yes, by the launcher's Settings action"
      else
        cell[settings]="no, not even by the launcher's Settings action"
      fi
    elif [[ -z $icon ]] || { ((!panel_is_x)) && [[ $input == xtest ]]; }; then
      cell[menu]="not tried: the panel is a Wayland client, the seat has no pointer"
      cell[settings]=${cell[menu]}
    else
      local n item
      n=$(fly_count)
      move $icon && click 3
      sleep 1
      local opened
      if opened=$(own_menu); then
        cell[menu]="the program's own menu, at $opened"
        key Escape
      elif waitfor 30 menu_has "Add 5 flies" && item=$(panel_menu_item "Add 5 flies"); then
        local mx my
        read -r mx my <<<"$(centre "$item")"
        move "$mx" "$my" && click 1
        if waitfor 50 has_flies $((n + 5)); then cell[menu]="yes"; else cell[menu]="no"; fi
      elif [[ $input == mutter ]]; then
        cell[menu]="the panel's menu holds no \"Add 5 flies\""
        key Escape
      else
        key Down Down Down Return
        if waitfor 50 has_flies $((n + 5)); then cell[menu]="yes"; else cell[menu]="nothing opens"; fi
      fi
      sleep 0.5
      move $icon && click 1
      if waitfor 30 settings_shown; then
        cell[settings]="yes"
      else
        # A panel that opens the menu on a left click may still pass a
        # double click on as the item's Activate.
        key Escape
        sleep 0.5
        move $icon && click 1 2
        if waitfor 50 settings_shown; then
          cell[settings]="on a double click: a left click opens the menu (the panel's choice)"
        else
          cell[settings]="no"
        fi
      fi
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


  "start_${one//[-.]/_}" >"$work/start.log" 2>&1 || {
    cell[flies]="did not start"
    row
    exit 0
  }
  find_icon
  [[ -n ${TRACE:-} ]] && set -x
  run_checks >"$work/checks.log" 2>&1
  # HOLD=SECONDS keeps the desktop up afterwards, to look at it by hand.
  [[ -n ${HOLD:-} ]] && sleep "$HOLD"
  row
  exit 0
fi

# --- The matrix --------------------------------------------------------------------

echo "# buzzmote on Linux desktops, $(date -u +%Y-%m-%d)"
printf '| desktop | flies | flee | on top | under full-screen | click to an X window | click to a Wayland window | tray icon | its menu, through the panel | settings window (a left click on the icon) | buzzmote-post |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|\n'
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
    echo "| $d | not tried: no$missing |  |  |  |  |  |  |  |  |  |"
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
