#!/usr/bin/env bash
# The installer and the zip that `cpack` makes in build-win, under Wine, as a
# user meets them. Run by ctest in the prefix and display that
# scripts/test-windows.sh sets up:
#   installer_test.sh CASE PACKAGE_DIR VERSION PROBE
# CASE: install-run-uninstall, or zip.
set -euo pipefail
source "$(dirname "$0")/wine_desk.sh"
case_name=$1
packages=$2
version=$3
probe=$4
: "${WINEPREFIX:?run through scripts/test-windows.sh}" "${DISPLAY:?}"
setup="$packages/buzzmote-$version-win64-setup.exe"
zip="$packages/buzzmote-$version-win64.zip"

work=$(mktemp -d -t buzzmote-installer.XXXXXX)
pid=
finish() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    kill -CONT "$pid" 2>/dev/null || true
    wine taskkill /f /im buzzmote.exe >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "FAIL ($case_name): $*" >&2
  exit 1
}

settings='HKCU\Software\BuzzmotePro'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Buzzmote'

# A key's values as `reg query` prints them; empty when there is no such key.
query() { wine reg query "$1" 2>/dev/null | tr -d '\r' || true; }
# One value from such a listing, as "TYPE DATA"; empty when there is none.
pick() { awk -v name="$2" '$1 == name { $1 = ""; sub(/^ +/, ""); print }' <<<"$1"; }
value() { pick "$(query "$1")" "$2"; }
key_exists() { wine reg query "$1" >/dev/null 2>&1; }
# A folder of the user's, as a path on this side.
user_folder() { winepath -u "$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
probe() { wine "$probe" "$1" 2>/dev/null | tr -d '\r'; }

case "$case_name" in
  install-run-uninstall)
    [[ -f "$setup" ]] || fail "no $setup: cpack has not made it"
    # Its welcome and finish pages show the program's own picture: the script cpack made
    # it from names, for each, a 164 x 314 bitmap that is there.
    script="$packages/_CPack_Packages/win64/NSIS/project.nsi"
    [[ -f "$script" ]] || fail "no $script"
    for page in MUI_WELCOMEFINISHPAGE_BITMAP MUI_UNWELCOMEFINISHPAGE_BITMAP; do
      bitmap=$(tr -d '\r' <"$script" | sed -n "s/^!define $page \"\(.*\)\"$/\1/p")
      [[ -n "$bitmap" && -f "$bitmap" ]] || fail "the script names no $page that is there: '$bitmap'"
      [[ $(od -An -tu4 -j18 -N8 "$bitmap" | xargs) == "164 314" ]] || fail "$bitmap is not 164 x 314"
    done
    dir="$(user_folder LOCALAPPDATA)/Programs/Buzzmote"
    shortcut="$(user_folder APPDATA)/Microsoft/Windows/Start Menu/Programs/Buzzmote.lnk"
    wine reg delete "$settings" /f >/dev/null 2>&1 || true
    wine reg delete "$run_key" /v BuzzmotePro /f >/dev/null 2>&1 || true
    wine reg add "$settings" /v Flies /t REG_DWORD /d 2 /f >/dev/null 2>&1

    # A silent install, as a user without administrator rights runs it.
    wine "$setup" /S || fail "the installer ended with $?"
    for f in buzzmote.exe buzzmote-post.exe README.txt uninstall.exe; do
      [[ -f "$dir/$f" ]] || fail "no $f in $dir: $(ls "$dir" 2>&1)"
    done
    [[ -f "$shortcut" ]] || fail "no Start menu shortcut at $shortcut"
    entry=$(query "$uninstall_key")
    [[ "$(pick "$entry" DisplayVersion)" == "REG_SZ $version" ]] ||
      fail "the uninstall entry's version: $entry"
    [[ "$(pick "$entry" DisplayName)" == "REG_SZ Buzzmote" ]] ||
      fail "the uninstall entry's name: $entry"
    pick "$entry" DisplayIcon | grep -qi '^REG_SZ .*\\buzzmote\.exe,0$' ||
      fail "the uninstall entry's icon: $entry"
    pick "$entry" UninstallString | grep -qi '^REG_SZ ".*\\uninstall\.exe"$' ||
      fail "the uninstall entry's command: $entry"
    size=$(pick "$entry" EstimatedSize)
    [[ $size =~ ^REG_DWORD\ 0x[0-9a-f]+$ && $((${size#REG_DWORD })) -gt 100 ]] ||
      fail "the uninstall entry's size in kB: $entry"
    grep -qx "Buzzmote $version" <(tr -d '\r' <"$dir/README.txt" | head -n1) ||
      fail "the read-me is not of version $version"

    # The program, started from where it was installed.
    wine "$dir/buzzmote.exe" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 150); do
      [[ $(probe frmPngFly | grep -c '^frmPngFly' || true) -ge 2 ]] && break
      sleep 0.2
    done
    [[ $(probe frmPngFly | grep -c '^frmPngFly' || true) -ge 2 ]] ||
      fail "the installed program shows no flies"

    # A copy that does not end when asked (stopped here, as a hung program
    # is): the uninstaller says so and removes nothing, itself and its entry
    # included, so that the user can close the program and try again. Run in
    # place (_?=) rather than from a copy of itself, its exit status is its own.
    kill -STOP "$pid"
    status=0
    wine "$dir/uninstall.exe" /S "_?=$(winepath -w "$dir")" >/dev/null 2>&1 || status=$?
    kill -CONT "$pid"
    [[ $status == 2 ]] || fail "beside a copy that did not end the uninstaller ended with $status"
    for f in buzzmote.exe buzzmote-post.exe README.txt uninstall.exe; do
      [[ -f "$dir/$f" ]] || fail "$f was removed beside a running copy"
    done
    [[ -f "$shortcut" ]] || fail "the Start menu shortcut was removed beside a running copy"
    [[ "$(value "$uninstall_key" UninstallString)" == *uninstall.exe* ]] ||
      fail "the uninstall entry was removed beside a running copy"
    # Running again, the program takes the close request that waited for it.
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end at the request it was sent"
    status=0
    wait "$pid" || status=$?
    [[ $status == 0 ]] || fail "the program ended with $status, not as a close"
    wine "$dir/buzzmote.exe" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 150); do
      [[ $(probe frmPngFly | grep -c '^frmPngFly' || true) -ge 2 ]] && break
      sleep 0.2
    done
    [[ $(probe frmPngFly | grep -c '^frmPngFly' || true) -ge 2 ]] ||
      fail "the installed program shows no flies the second time"

    # A silent uninstall ends it first (it saves, the start-with-Windows value
    # among the settings), then takes everything away but the settings. The
    # uninstaller runs on from a copy of itself, so what it leaves is awaited.
    wine "$dir/uninstall.exe" /S || fail "the uninstaller ended with $?"
    for _ in $(seq 150); do
      [[ ! -e "$dir" ]] && ! key_exists "$uninstall_key" && break
      sleep 0.2
    done
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "the uninstaller left the program running"
    status=0
    wait "$pid" || status=$?
    pid=
    [[ $status == 0 ]] || fail "the program ended with $status, not as a close"
    [[ ! -e "$dir" ]] || fail "left behind: $(ls -A "$dir")"
    [[ ! -e "$shortcut" ]] || fail "the Start menu shortcut is left"
    ! key_exists "$uninstall_key" || fail "the uninstall entry is left"
    [[ -z "$(value "$run_key" BuzzmotePro)" ]] ||
      fail "the Run value is left: $(value "$run_key" BuzzmotePro)"
    [[ "$(value "$settings" Flies)" == "REG_DWORD 0x2" ]] ||
      fail "the settings are gone: $(value "$settings" Flies)"
    ;;

  zip)
    [[ -f "$zip" ]] || fail "no $zip: cpack has not made it"
    listing=$(unzip -Z1 "$zip")
    echo "$listing"
    expected="buzzmote-$version-win64/README.txt
buzzmote-$version-win64/buzzmote-post.exe
buzzmote-$version-win64/buzzmote.exe"
    [[ "$(grep -v '/$' <<<"$listing" | sort)" == "$expected" ]] ||
      fail "the zip holds otherwise"
    # It runs from wherever it is unpacked.
    unzip -q "$zip" -d "$work"
    status=0
    wine "$work/buzzmote-$version-win64/buzzmote-post.exe" --help >/dev/null 2>&1 || status=$?
    [[ $status == 0 ]] || fail "the unpacked buzzmote-post.exe ended with $status"
    ;;

  *)
    fail "no such case"
    ;;
esac
echo "ok: $case_name"
