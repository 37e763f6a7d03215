#!/usr/bin/env bash
# buzzmote.exe under Wine, looked at from outside as a user and other programs
# see it. Run by ctest in the prefix and display that scripts/test-windows.sh
# sets up:   program_test.sh CASE APP_DIR PROBE FOREIGN_WINDOW TRAY_PROBE KEY_GUARD
#                            FULL_SCREEN_WINDOW CLOSE_PROBE FORM_PROBE VERSION
set -euo pipefail
source "$(dirname "$0")/wine_desk.sh"
case_name=$1
app_dir=$2
probe=$3
foreign=${4:-}
tray_probe=${5:-}
key_guard=${6:-}
full_screen=${7:-}
close_probe=${8:-}
form_probe=${9:-}
version=${10:-}
exe="$app_dir/buzzmote.exe"
post="$app_dir/buzzmote-post.exe"
: "${WINEPREFIX:?run through scripts/test-windows.sh}" "${DISPLAY:?}"
# Wine takes the user's interface language from the locale: Chinese unless a case says otherwise.
export LANG=zh_CN.UTF-8 LC_ALL= LC_MESSAGES=

work=$(mktemp -d -t buzzmote-case.XXXXXX)
pid=
compositor=
backdrop=
foreign_pid=
finish() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    wine "$post" >/dev/null 2>&1 || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  # Whatever still runs of it in this test prefix goes, so the next case starts alone.
  if [[ -n "$(probe frmPngFly)$(probe 'Application Error')" ]]; then
    wine taskkill /f /im buzzmote.exe >/dev/null 2>&1 || true
  fi
  for helper in $compositor $backdrop $foreign_pid; do kill "$helper" 2>/dev/null || true; done
  [[ -n "$key_guard" ]] && wine "$key_guard" allow >/dev/null 2>&1
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "FAIL ($case_name): $*" >&2
  if [[ -f "$work/run.log" ]]; then sed 's/^/  program: /' "$work/run.log" >&2; fi
  exit 1
}

settings='HKCU\Software\BuzzmotePro'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

# A registry key as text; `reg export` writes UTF-16 and asks before overwriting.
export_key() {
  rm -f "$work/export.reg"
  wine reg export "$1" "$work/export.reg" /y >/dev/null 2>&1 || return 0
  iconv -f UTF-16 -t UTF-8 "$work/export.reg" | tr -d '\r' | grep -v '^$' | tail -n +2
}

fresh_settings() {
  [[ -n "$key_guard" ]] && wine "$key_guard" allow >/dev/null 2>&1
  # A failure an earlier case left for the next start to tell.
  find "$WINEPREFIX/drive_c/users" -path '*/BuzzmotePro/failure.txt' -delete 2>/dev/null || true
  wine reg delete "$settings" /f >/dev/null 2>&1 || true
  wine reg delete "$run_key" /v BuzzmotePro /f >/dev/null 2>&1 || true
}

start() {
  wine "$exe" "$@" >"$work/run.log" 2>&1 &
  pid=$!
}

# Waits for the program to end and sets `status` to its exit status.
wait_exit() {
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end"
  status=0
  wait "$pid" || status=$?
  pid=
}

probe() { wine "$probe" "$1" 2>/dev/null | tr -d '\r'; }

wait_windows() {  # PREFIX COUNT
  for _ in $(seq 150); do
    [[ $(probe "$1" | grep -c "^$1" || true) -ge $2 ]] && return 0
    sleep 0.2
  done
  fail "expected $2 windows named $1..., found: $(probe "$1")"
}

tray_window() { xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | head -n1; }

# Right-clicks the program's tray icon (the first in Wine's tray window).
open_tray_menu() {
  local tray=""
  for _ in $(seq 100); do
    tray=$(tray_window)
    [[ -n "$tray" ]] && break
    sleep 0.1
  done
  [[ -n "$tray" ]] || fail "no tray window"
  eval "$(xdotool getwindowgeometry --shell "$tray")"
  xdotool mousemove $((X + 10)) $((Y + 10)) click 3
  sleep 1
}

# Runs a later start of the program and sets `later` to its exit status; it
# must end within ten seconds (Wine's own start-up takes a few of them).
later_start() {
  later=0
  SECONDS=0
  timeout 30 wine "$exe" "$@" >"$work/later.log" 2>&1 || later=$?
  ((SECONDS <= 10)) || fail "the later start $* took $SECONDS s"
}

fly_count() { probe frmPngFly | grep -c '^frmPngFly' || true; }

# The settings window ("Buzzmote 1.5"): visible or not, as the probe's last column says.
settings_visible() { probe 'Buzzmote 1' | awk '!/^\t/ { v = $NF } END { print v + 0 }'; }

wait_settings_visible() {
  for _ in $(seq 50); do
    [[ $(settings_visible) == 1 ]] && return 0
    sleep 0.2
  done
  fail "the settings window is not shown: $(probe 'Buzzmote 1')"
}

expect_saved() {  # the four settings as the program writes them, and the Run value
  local values
  values=$(export_key "$settings")
  for v in '"Flies"=dword:' '"FlyAway"=dword:' '"OnTop"=dword:' '"Startup"=dword:'; do
    grep -q "^$v" <<<"$values" || fail "no $v in the saved settings: $values"
  done
  grep -q "^\"Flies\"=dword:0000000$1\$" <<<"$values" || fail "Flies is not $1: $values"
  export_key "$run_key" | grep -qi '^"BuzzmotePro"=".*\\\\buzzmote.exe"$' ||
    fail "no Run value of type REG_SZ naming buzzmote.exe: $(export_key "$run_key")"
}

case "$case_name" in
  flies-topmost | flies-not-topmost)
    fresh_settings
    ontop=1
    [[ $case_name == flies-not-topmost ]] && ontop=0
    wine reg add "$settings" /v Flies /t REG_DWORD /d 7 /f >/dev/null 2>&1
    wine reg add "$settings" /v OnTop /t REG_DWORD /d $ontop /f >/dev/null 2>&1
    start
    wait_windows frmPngFly 7
    first=$(probe frmPngFly)
    echo "$first"
    [[ $(grep -c . <<<"$first") -eq 7 ]] || fail "not seven flies"
    # name left top width height layered topmost toolwindow desktop-owned visible
    while read -r name left top width height layered topmost tool owned visible; do
      [[ $name =~ ^frmPngFly[0-9]+$ ]] || fail "fly named $name"
      [[ "$width $height" == "60 60" ]] || fail "$name is $width x $height"
      [[ "$layered $tool $owned $visible" == "1 1 1 1" ]] ||
        fail "$name: layered $layered, tool window $tool, owned by the desktop $owned, visible $visible"
      [[ $topmost == "$ontop" ]] || fail "$name: topmost $topmost, set $ontop"
    done <<<"$first"
    moved=0
    for _ in $(seq 20); do
      sleep 0.5
      [[ "$(probe frmPngFly | sort)" != "$(sort <<<"$first")" ]] && { moved=1; break; }
    done
    [[ $moved == 1 ]] || fail "no fly moved in ten seconds"
    ;;

  flies-at-144-dpi)
    # Windows at 150 percent: each fly is 60 x 1.5 desktop pixels a side.
    fresh_settings
    display_key='HKCU\Control Panel\Desktop'
    logpixels() {
      (wine reg query "$display_key" /v LogPixels 2>/dev/null || true) | tr -d '\r' |
        awk '$1 == "LogPixels" { print $3 }'
    }
    dpi_before=$(logpixels)
    put_dpi_back() {
      if [[ -n "$dpi_before" ]]; then
        wine reg add "$display_key" /v LogPixels /t REG_DWORD /d "$((dpi_before))" /f >/dev/null 2>&1
      else
        wine reg delete "$display_key" /v LogPixels /f >/dev/null 2>&1 || true
      fi
    }
    trap 'finish; put_dpi_back' EXIT
    wine reg add "$display_key" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
    wine reg add "$settings" /v Flies /t REG_DWORD /d 4 /f >/dev/null 2>&1
    start
    wait_windows frmPngFly 4
    flies=$(probe frmPngFly)
    echo "$flies"
    while read -r name left top width height rest; do
      [[ "$width $height" == "90 90" ]] || fail "$name is $width x $height at 144 dpi"
    done <<<"$flies"
    ;;

  flies-below-full-screen)
    # Another program's full-screen window in the foreground when the program
    # starts: the flies stay out of the topmost band, below it. (Wine 8 does
    # not pass the foreground's later changes to another process's event
    # hooks, so a window that comes or goes later is not tried here.)
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 3 /f >/dev/null 2>&1
    wine "$full_screen" "$(winepath -w "$work/film.log")" >/dev/null 2>&1 &
    foreign_pid=$!
    for _ in $(seq 100); do grep -q ready "$work/film.log" 2>/dev/null && break; sleep 0.1; done
    grep -q ready "$work/film.log" 2>/dev/null || fail "the full-screen window did not start"
    start
    wait_windows frmPngFly 3
    sleep 1
    # Every window from the top down: the film first, then the flies, none topmost.
    below() { probe '' | grep -E '^(Full-screen film|frmPngFly)' | awk '
      /^Full-screen film/ { film = NR }
      /^frmPngFly/ { flies++; if (film && NR > film && $7 == 0) below++ }
      END { print below + 0, flies + 0 }'; }
    ok=0
    for _ in $(seq 50); do [[ $(below) == "3 3" ]] && { ok=1; break; }; sleep 0.2; done
    [[ $ok == 1 ]] || fail "flies not below the full-screen window: $(probe '')"
    # Still crawling down there.
    first=$(probe frmPngFly | sort)
    moved=0
    for _ in $(seq 20); do
      sleep 0.5
      [[ "$(probe frmPngFly | sort)" != "$first" ]] && { moved=1; break; }
    done
    [[ $moved == 1 ]] || fail "no fly moved below the full-screen window"
    ;;

  post)
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 2 /f >/dev/null 2>&1
    start
    wait_windows frmPngFly 2
    wine "$post" || fail "buzzmote-post ended with $?"
    wait_exit
    [[ $status == 0 ]] || fail "exit status $status after message 1127"
    expect_saved 2
    ;;

  post-without-program)
    status=0
    wine "$post" 2>"$work/post.err" || status=$?
    [[ $status == 1 ]] || fail "buzzmote-post with no program running ended with $status"
    ;;

  tray-exit)
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 3 /f >/dev/null 2>&1
    start
    wait_windows frmPngFly 3
    open_tray_menu
    xdotool key Up  # from no item to the last one: Exit
    sleep 0.3
    xdotool key Return
    wait_exit
    [[ $status == 255 ]] || fail "exit status $status after Exit"
    expect_saved 3
    ;;

  home-page | home-page-english)
    # The page in the reader's language: Chinese readers get the Chinese page.
    page=https://buzzmote.example.org/
    if [[ $case_name == home-page-english ]]; then
      export LANG=C.UTF-8
      page=https://buzzmote.example.org/en/
    fi
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 1 /f >/dev/null 2>&1
    # Wine's browser launcher runs the first program of this list with the address.
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s/opened"\n' "$work" >"$work/browser"
    chmod +x "$work/browser"
    wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ /d "$work/browser" /f \
      >/dev/null 2>&1
    start
    wait_windows frmPngFly 1
    open_tray_menu
    xdotool key Up Up  # Exit, then the item above it: the maker's page
    sleep 0.3
    xdotool key Return
    for _ in $(seq 100); do
      [[ -s "$work/opened" ]] && break
      sleep 0.1
    done
    wine reg delete 'HKCU\Software\Wine\WineBrowser' /v Browsers /f >/dev/null 2>&1 || true
    [[ "$(cat "$work/opened" 2>/dev/null)" == "$page" ]] ||
      fail "the browser was given: $(cat "$work/opened" 2>/dev/null)"
    ;;

  hide)
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 1 /f >/dev/null 2>&1
    start hide
    wait_windows frmPngFly 1
    sleep 1
    [[ -z "$(tray_window)" ]] || fail "a tray icon is shown with hide"
    wine "$post" || fail "buzzmote-post ended with $?"
    wait_exit
    [[ $status == 0 ]] || fail "exit status $status"
    ;;

  end-session)
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 4 /f >/dev/null 2>&1
    start
    wait_windows frmPngFly 4
    wine wineboot --end-session >/dev/null 2>&1 || true
    wait_exit
    [[ $status == 0 ]] || fail "exit status $status at the end of the session"
    expect_saved 4
    ;;

  end-session-cancelled)
    # The log-off is asked for, then another program refuses it: the settings
    # were saved at the question, and the program runs on with its icon.
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 2 /f >/dev/null 2>&1
    start
    wait_windows frmPngFly 2
    sleep 1
    [[ $(wine "$tray_probe" exists | tr -d '\r') == 1 ]] || fail "no icon at start"
    [[ $(wine "$tray_probe" logoff-cancelled | tr -d '\r') == 1 ]] || fail "the program refused the log-off"
    expect_saved 2
    got=0
    for _ in $(seq 30); do
      got=$(wine "$tray_probe" exists | tr -d '\r')
      [[ $got == 1 ]] && break
      sleep 0.2
    done
    [[ $got == 1 ]] || fail "the icon did not come back after the cancelled log-off"
    kill -0 "$pid" 2>/dev/null || fail "the program ended at a cancelled log-off"
    [[ $(fly_count) == 2 ]] || fail "$(fly_count) flies after the cancelled log-off"
    [[ -z "$(probe Buzzmote | awk '!/^\t/ && $NF == 1')" ]] || fail "a window showed: $(probe Buzzmote)"
    wine "$post" || fail "buzzmote-post ended with $?"
    wait_exit
    [[ $status == 0 ]] || fail "exit status $status after message 1127"
    ;;

  flies-as-text)
    # As on the simulated desktop: the setting's own message, then the program
    # runs on with the default count, and Exit writes Flies as a number again.
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_SZ /d abc /f >/dev/null 2>&1
    start
    box=""
    for _ in $(seq 150); do
      # The window whose child says it: "title left top width height ..." then "\ttext" lines.
      box=$(probe Buzzmote | awk '!/^\t/ { head = $0 } /^\tInvalid data type for .Flies.$/ { print head }')
      [[ -n "$box" ]] && break
      sleep 0.2
    done
    [[ -n "$box" ]] || fail "no box saying the stored Flies is invalid: $(probe Buzzmote)"
    echo "$box"
    [[ $box == "Buzzmote "* ]] || fail "the box is titled otherwise: $box"
    # OK sits at the middle of the box's foot.
    read -r _ left top width height _ <<<"$box"
    xdotool mousemove $((left + width / 2)) $((top + height - 22)) click 1
    wait_windows frmPngFly 5
    open_tray_menu
    xdotool key Up  # Exit
    sleep 0.3
    xdotool key Return
    wait_exit
    [[ $status == 255 ]] || fail "exit status $status after Exit"
    expect_saved 5
    ;;

  translucent)
    # Over a plain blue backdrop, a composited fly's wings let the blue through
    # in part: pixels that are neither the backdrop nor a colour of the fly's own.
    xcompmgr >/dev/null 2>&1 &
    compositor=$!
    # A window of plain blue under everything (xcompmgr paints over the root's own background).
    xlogo -bg '#0000ff' -fg '#0000ff' -geometry 1024x768+0+0 >/dev/null 2>&1 &
    backdrop=$!
    sleep 0.5
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 5 /f >/dev/null 2>&1
    start
    wait_windows frmPngFly 5
    sleep 1
    import -window root "$work/shot.png"
    # Blue well above red and green, yet not the backdrop itself.
    blended=$(convert "$work/shot.png" -depth 8 txt:- |
      awk -F'[()]' 'NR > 1 { split($2, c, ","); r = c[1]; g = c[2]; b = c[3];
        if (b > r + 40 && b > g + 40 && b < 250 && r > 20) n++ } END { print n + 0 }')
    echo "blended pixels: $blended"
    [[ $blended -ge 50 ]] || fail "only $blended pixels show the backdrop through a fly"
    ;;

  alt-f4 | taskkill)
    # A close request to the settings window, from the keyboard (Alt+F4 while
    # it is shown) or from taskkill without /f (WM_CLOSE to the program's
    # windows): the program ends as at a close, with its settings saved.
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 2 /f >/dev/null 2>&1
    start
    wait_windows frmPngFly 2
    if [[ $case_name == alt-f4 ]]; then
      open_tray_menu
      xdotool key Down  # from no item to the first one: the settings
      sleep 0.3
      xdotool key Return
      shown=""
      for _ in $(seq 50); do
        shown=$(probe 'Buzzmote 1.5' | awk '!/^\t/ && $NF == 1')
        [[ -n "$shown" ]] && break
        sleep 0.2
      done
      [[ -n "$shown" ]] || fail "the settings window did not show: $(probe 'Buzzmote 1.5')"
      # With no window manager the keys go to the window under the pointer.
      read -r _ _ left top width height _ <<<"$shown"
      xdotool mousemove $((left + width / 2)) $((top + height / 2))
      sleep 0.5
      xdotool key alt+F4
    else
      wine taskkill /im buzzmote.exe >/dev/null 2>&1 || fail "taskkill ended with $?"
    fi
    wait_exit
    [[ $status == 0 ]] || fail "exit status $status after the close request"
    expect_saved 2
    ;;

  settings-keyboard)
    # The settings window by keyboard and by screen reader, as another process
    # meets it: the first focus and every stop of a round of Tab on a control
    # that is shown inside the window; after Enter (OK on a check box) and
    # --settings again, the focus on a control and Tab moving it on; every
    # control named as Active Accessibility reads it.
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 1 /f >/dev/null 2>&1
    start
    wait_windows frmPngFly 1
    later_start --settings
    [[ $later == 0 ]] || fail "--settings ended with $later"
    wait_settings_visible
    # With no window manager the keys go to the window under the pointer: the
    # picture's lower left corner, clear of every control.
    read -r _ _ left top _ height _ <<<"$(probe 'Buzzmote 1.5' | awk '!/^\t/')"
    xdotool mousemove $((left + 20)) $((top + height - 12))
    focus_is() {  # INDEX: the focus on that control, shown and inside the window
      local got=""
      for _ in $(seq 25); do
        got=$(wine "$form_probe" focus 2>/dev/null | tr -d '\r')
        [[ $got == "$1 1 1" ]] && return 0
        sleep 0.2
      done
      fail "the focus: expected on control $1, shown inside the window; found '$got'"
    }
    focus_is 6  # chbOnTop
    # chbStartup, sedFly, chbFlyFromCursor, bOK, lbHomePage, and round to chbOnTop
    for next in 7 9 5 10 0 6; do
      xdotool key Tab
      focus_is $next
    done
    xdotool key Return
    for _ in $(seq 50); do [[ $(settings_visible) == 0 ]] && break; sleep 0.2; done
    [[ $(settings_visible) == 0 ]] || fail "Enter did not hide the settings window"
    later_start --settings
    wait_settings_visible
    focus_is 6
    xdotool key Tab
    focus_is 7
    names=$(wine "$form_probe" names 2>/dev/null | tr -d '\r')
    echo "$names"
    expect_name() {  # INDEX ROLE NAME, the role in hex as oleacc.h numbers it
      awk -v i="$1" -v r="$2" -v n="$3" '
        $1 == i && $2 == r { $1 = $2 = $3 = ""; sub(/^ +/, ""); if ($0 == n) found = 1 }
        END { exit !found }' <<<"$names" || fail "control $1: no role $2 named '$3'"
    }
    expect_name 0 1e '更多...'              # link
    expect_name 1 28 '竖起大拇指的卡通人物' # graphic
    expect_name 2 2b '赞'                   # push button
    expect_name 4 14 '设置'                 # grouping
    expect_name 5 2c '触碰到鼠标时飞走'     # check button
    expect_name 6 2c '总在最前'
    expect_name 7 2c '启动软件时载入'
    expect_name 8 29 '载入数量'             # static text
    expect_name 9 2a '载入数量'             # editable text, named by its label
    expect_name 9 34 '载入数量'             # its arrows: spin button
    expect_name 10 2b '确定'
    state=$(awk '$1 == 3 { print $3; exit }' <<<"$names")
    [[ -n "$state" ]] && (((0x$state & 0x8000) != 0)) ||
      fail "Button1 is not invisible to a reader: state '$state'"
    wine "$post" >/dev/null 2>&1 || fail "buzzmote-post failed"
    wait_exit
    ;;

  posted-commands)
    # Another program posts the numbers the menu's commands once travelled
    # under: settings, add one, add five, clear, the page, exit. None acts.
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 1 /f >/dev/null 2>&1
    start
    wait_windows frmPngFly 1
    for msg in 0x8000 0x8006 0x8007 0x8008 0x800A 0x800B; do
      for _ in 1 2 3; do wine "$post" $msg >/dev/null 2>&1 || fail "buzzmote-post $msg failed"; done
    done
    sleep 2
    kill -0 "$pid" 2>/dev/null || fail "the program ended on another program's word"
    flies=$(probe frmPngFly | grep -c '^frmPngFly' || true)
    [[ $flies == 1 ]] || fail "$flies flies after the posts"
    probe Buzzmote | awk '!/^\t/ && $NF == 1 { found = 1 } END { exit !found }' &&
      fail "a window was shown: $(probe Buzzmote)"
    wine "$post" || fail "buzzmote-post ended with $?"
    wait_exit
    [[ $status == 0 ]] || fail "exit status $status after message 1127"
    ;;

  post-with-menu-open)
    # The close request comes while the tray menu is open: the menu closes,
    # the settings are saved and the program ends, at the first request.
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 2 /f >/dev/null 2>&1
    start
    wait_windows frmPngFly 2
    open_tray_menu
    wine "$post" || fail "buzzmote-post ended with $?"
    wait_exit
    [[ $status == 0 ]] || fail "exit status $status after message 1127 with the menu open"
    expect_saved 2
    ;;

  read-only-key)
    # A settings key that denies writing is still read: the stored count comes.
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 3 /f >/dev/null 2>&1
    wine "$key_guard" deny || fail "the key's rights could not be set"
    wine reg add "$settings" /v Flies /t REG_DWORD /d 4 /f >/dev/null 2>&1 &&
      fail "this Wine does not deny writing to the key"
    start
    wait_windows frmPngFly 3
    sleep 1
    flies=$(probe frmPngFly | grep -c '^frmPngFly' || true)
    [[ $flies == 3 ]] || fail "$flies flies, not the stored 3"
    wine "$post" || fail "buzzmote-post ended with $?"
    wait_exit
    [[ $status == 0 ]] || fail "exit status $status"
    grep -q "Failed to set data for 'FlyAway'" "$work/run.log" ||
      fail "the refused save was not told on standard error"
    ;;

  end-session-refused-save)
    # The save refused at log-off: no box holds the session's end; the next
    # start tells it, once, with the system's reason.
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 1 /f >/dev/null 2>&1
    wine "$key_guard" deny || fail "the key's rights could not be set"
    start
    wait_windows frmPngFly 1
    timeout 30 wine wineboot --end-session >/dev/null 2>&1 ||
      fail "the end of the session was held up"
    wait_exit
    [[ $status == 0 ]] || fail "exit status $status at the end of the session"
    grep -q "Failed to set data for 'FlyAway'" "$work/run.log" ||
      fail "the refused save was not told on standard error"
    wine "$key_guard" allow || fail "the key's rights could not be given back"
    start
    box=""
    for _ in $(seq 40); do
      box=$(probe Buzzmote | awk '!/^\t/ { head = $0 } /^\tFailed to set data for .FlyAway.: / { print head }')
      [[ -n "$box" ]] && break
      sleep 0.2
    done
    [[ -n "$box" ]] || fail "no box at the next start: $(probe Buzzmote)"
    read -r _ left top width height _ <<<"$box"
    xdotool mousemove $((left + width / 2)) $((top + height - 22)) click 1
    wait_windows frmPngFly 1
    wine "$post" || fail "buzzmote-post ended with $?"
    wait_exit
    [[ $status == 0 ]] || fail "exit status $status"
    expect_saved 1
    ;;

  command-line)
    # A windowed program answers its command line in a box: --help, -h and
    # --version end with 0 once it is closed, an unknown option (-hide among
    # them, once a plain start) with 2. None of them starts anything or
    # writes the settings or the Run value.
    fresh_settings
    for answer in "--help|0|Usage: buzzmote [hide" "-h|0|Usage: buzzmote [hide" \
      "--version|0|buzzmote $version" "--bogus|2|unknown option --bogus" \
      "-hide|2|unknown option -hide"; do
      IFS='|' read -r word want text <<<"$answer"
      start "$word"
      box=""
      for _ in $(seq 100); do
        box=$(probe Buzzmote | awk -v t="$text" '!/^\t/ { head = $0 } index($0, "\t" t) == 1 { print head }')
        [[ -n "$box" ]] && break
        sleep 0.2
      done
      [[ -n "$box" ]] || fail "$word: no box saying \"$text\": $(probe Buzzmote)"
      [[ $box == "Buzzmote "* ]] || fail "$word: the box is titled otherwise: $box"
      [[ $(fly_count) == 0 ]] || fail "$word made flies"
      read -r _ left top width height _ <<<"$box"
      xdotool mousemove $((left + width / 2)) $((top + height - 22)) click 1
      wait_exit
      [[ $status == "$want" ]] || fail "$word ended with $status, not $want"
      [[ -z "$(export_key "$settings")" ]] || fail "$word wrote the settings: $(export_key "$settings")"
      ! export_key "$run_key" | grep -qi buzzmote || fail "$word wrote the Run value"
    done
    ;;

  later-start | later-start-hide)
    # One copy at a time: a later start shows the running copy's settings
    # and ends; its "hide" changes nothing for the copy that runs.
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 2 /f >/dev/null 2>&1
    start
    wait_windows frmPngFly 2
    [[ $(settings_visible) == 0 ]] || fail "the settings window is shown at start"
    if [[ $case_name == later-start-hide ]]; then later_start hide; else later_start; fi
    [[ $later == 0 ]] || fail "the later start ended with $later"
    wait_settings_visible
    sleep 1
    [[ $(fly_count) == 2 ]] || fail "$(fly_count) flies: a second set was made"
    [[ -n "$(tray_window)" ]] || fail "the running copy's tray icon is gone"
    wine "$post" || fail "buzzmote-post ended with $?"
    wait_exit
    [[ $status == 0 ]] || fail "exit status $status after message 1127"
    ;;

  later-commands)
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 2 /f >/dev/null 2>&1
    start
    wait_windows frmPngFly 2
    later_start --add 5
    [[ $later == 0 ]] || fail "--add 5 ended with $later"
    wait_windows frmPngFly 7
    later_start --clear
    [[ $later == 0 ]] || fail "--clear ended with $later"
    for _ in $(seq 50); do [[ $(fly_count) == 0 ]] && break; sleep 0.2; done
    [[ $(fly_count) == 0 ]] || fail "$(fly_count) flies left after --clear"
    later_start --exit
    [[ $later == 0 ]] || fail "--exit ended with $later"
    wait_exit
    [[ $status == 255 ]] || fail "exit status $status after --exit, as after the menu's Exit"
    expect_saved 2
    ;;

  alone-commands)
    # With no copy running, the launcher's commands other than --settings do nothing.
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 1 /f >/dev/null 2>&1
    for command in "--add 5" --clear --exit; do
      # shellcheck disable=SC2086
      later_start $command
      [[ $later == 0 ]] || fail "$command alone ended with $later"
      [[ $(fly_count) == 0 ]] || fail "$command alone made flies"
    done
    start --settings
    wait_windows frmPngFly 1
    wait_settings_visible
    wine "$post" || fail "buzzmote-post ended with $?"
    wait_exit
    [[ $status == 0 ]] || fail "exit status $status after message 1127"
    ;;

  post-beside-a-foreign-window)
    # Another program's window of the same class, newer than buzzmote's and
    # so found first: neither buzzmote-post nor a later start touches it.
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 1 /f >/dev/null 2>&1
    start
    wait_windows frmPngFly 1
    wine "$foreign" "$(winepath -w "$work/foreign.log")" >/dev/null 2>&1 &
    foreign_pid=$!
    for _ in $(seq 100); do grep -q ready "$work/foreign.log" 2>/dev/null && break; sleep 0.1; done
    grep -q ready "$work/foreign.log" 2>/dev/null || fail "the foreign window did not start"
    later_start --add 1
    [[ $later == 0 ]] || fail "--add 1 ended with $later"
    wait_windows frmPngFly 2
    wine "$post" || fail "buzzmote-post ended with $?"
    wait_exit
    [[ $status == 0 ]] || fail "exit status $status after message 1127"
    status=0
    wine "$post" 2>/dev/null || status=$?
    [[ $status == 1 ]] || fail "buzzmote-post with only the foreign window ended with $status"
    kill -0 "$foreign_pid" 2>/dev/null || fail "the foreign window's program ended"
    [[ "$(tr -d '\r' <"$work/foreign.log")" == ready ]] ||
      fail "the foreign window got: $(grep -v ready "$work/foreign.log" | tr '\n' ' ')"
    ;;

  taskbar-created | taskbar-created-hide)
    # Explorer restarted: the icon it held is gone, and "TaskbarCreated" goes
    # round. The icon comes back, except under "hide".
    fresh_settings
    wine reg add "$settings" /v Flies /t REG_DWORD /d 1 /f >/dev/null 2>&1
    want=1
    if [[ $case_name == taskbar-created-hide ]]; then start hide; want=0; else start; fi
    wait_windows frmPngFly 1
    sleep 1
    [[ $(wine "$tray_probe" exists | tr -d '\r') == "$want" ]] || fail "the icon at start is not $want"
    wine "$tray_probe" delete || true
    [[ $(wine "$tray_probe" exists | tr -d '\r') == 0 ]] || fail "the icon was not removed"
    wine "$tray_probe" broadcast
    got=0
    if [[ $want == 1 ]]; then
      for _ in $(seq 30); do
        got=$(wine "$tray_probe" exists | tr -d '\r')
        [[ $got == 1 ]] && break
        sleep 0.2
      done
    else
      sleep 3  # as long as the icon takes to come back where it does
      got=$(wine "$tray_probe" exists | tr -d '\r')
    fi
    [[ $got == "$want" ]] || fail "after TaskbarCreated the icon is ${got/0/not there}"
    wine "$post" || fail "buzzmote-post ended with $?"
    wait_exit
    [[ $status == 0 ]] || fail "exit status $status after message 1127"
    ;;

  close-while-flies-arrive)
    # 99 flies take seconds to arrive, and the program lets waiting messages
    # run after each one: a close from outside at 0.5, 1, 2 or 4 s, in each of
    # the four ways, ends it with 0 and its settings saved. The probe starts
    # and closes the program once per case and prints what it saw.
    fresh_settings
    if ! wine "$close_probe" "$(winepath -w "$exe")" "$(winepath -w "$post")" 99 2>&1 |
      tr -d '\r' | tee "$work/closes.log"; then
      fail "$(grep -c FAIL "$work/closes.log") of the closes failed"
    fi
    ;;

  *)
    fail "no such case"
    ;;
esac
echo "ok: $case_name"
