#!/usr/bin/env bash
# Builds the Debian package from a finished build, unpacks it into a scratch
# root and checks it as a user's system would see it: lintian, the launcher,
# the icons and the metainfo through their validators, and the installed
# program, which must start on an X server and end with 0 on SIGTERM.
#   bash tests/package/check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# From dpkg-shlibdeps: the libraries the programs are linked with, not a list kept by hand.
for lib in libc6 libqt6widgets6 libpng16-16 libxcb1; do
  [[ $depends =~ (^|, )$lib( |,|$) ]] || fail "Depends lacks $lib"
done

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
  grep '^E:' "$work/lintian.log" >&2 || true
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
for program in buzzmote buzzmote-post; do
  [[ -x $root/usr/bin/$program ]] || fail "no /usr/bin/$program"
  [[ -s $root/usr/share/man/man1/$program.1.gz ]] || fail "no manual page for $program"
done

launchers=("$root"/usr/share/applications/*.desktop)
[[ ${#launchers[@]} -eq 1 && -f ${launchers[0]} ]] || fail "not one launcher: ${launchers[*]}"
launcher=${launchers[0]}
id=$(basename "$launcher" .desktop)
desktop-file-validate "$launcher" || fail "desktop-file-validate $launcher"
grep -q '^Categories=.*Amusement;' "$launcher" || fail "launcher not in Amusement"
# The entry's own Exec and each of its actions' (Settings, Add a fly, ...).
while read -r exec_program; do
  [[ -x $root/usr/bin/$exec_program ]] || fail "the launcher starts $exec_program, which is not installed"
done < <(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$launcher")
[[ $(grep -c '^Exec=' "$launcher") -eq 6 ]] || fail "the launcher has not its entry and five actions"

metainfo=$root/usr/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not name the launcher"
grep -q '<screenshot type="default">' "$metainfo" || fail "no screenshot in the metainfo"

icon=$(sed -n 's/^Icon=//p' "$launcher")
for size in 16 24 32 48 64 128 256; do
  file=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  if [[ ! -f $file ]]; then
    fail "no $size px icon named $icon"
  elif [[ $(identify -format '%wx%h' "$file") != "${size}x${size}" ]]; then
    fail "$file is $(identify -format '%wx%h' "$file"), not ${size}x${size}"
  fi
done

# The installed program on a virtual X server of its own.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
# The number comes before the server takes clients.
for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
home=$work/home
mkdir -p "$home"
HOME=$home XDG_CONFIG_HOME=$home/.config "$root/usr/bin/buzzmote" >"$work/buzzmote.log" 2>&1 &
program=$!
pids+=("$program")
started=
for _ in $(seq 150); do
  if xwininfo -root -children | grep -q '"frmPngFly'; then started=1; break; fi
  sleep 0.1
done
[[ -n $started ]] || fail "no fly appeared: $(cat "$work/buzzmote.log")"
kill -TERM "$program"
status=0
wait "$program" || status=$?
[[ $status -eq 0 ]] || fail "ended with $status on SIGTERM: $(cat "$work/buzzmote.log")"

# Its autostart entry starts the installed program and shows the installed icon.
entry=$home/.config/autostart/BuzzmotePro.desktop
if [[ ! -f $entry ]]; then
  fail "no autostart entry"
else
  grep -qx "Exec=\"$root/usr/bin/buzzmote\"" "$entry" || fail "autostart: $(grep Exec= "$entry")"
  entry_icon=$(sed -n 's/^Icon=//p' "$entry")
  [[ -f $root/usr/share/icons/hicolor/48x48/apps/$entry_icon.png ]] ||
    fail "the autostart entry's icon $entry_icon is not installed"
  desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
fi

[[ $failures -eq 0 ]] || exit 1
echo "package checks passed"
