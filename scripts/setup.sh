#!/usr/bin/env bash
# Installs what Buzzmote needs to build, run and test, by Debian package name.
# Run as root on Debian 12; does nothing when everything is there already.
# When another package manager holds the package lock (automatic updates at
# boot, say), it waits for it, at most BUZZMOTE_LOCK_WAIT seconds (600).
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config libpng-dev zlib1g-dev
  # the flies as Wayland layer surfaces, and the toolkit on Wayland for the shell
  libwayland-dev libwayland-bin wayland-protocols qt6-wayland
  qt6-base-dev libgl-dev libxcb1-dev libxcb-shape0-dev libxcb-xfixes0-dev libxcb-icccm4-dev libxcb-ewmh-dev libxcb-screensaver0-dev libxcb-dpms0-dev
  libxcb-xinerama0-dev
  # the Windows build, Wine to test it, and its installer and zip
  g++-mingw-w64-x86-64-posix libstb-dev wine wine64 nsis unzip
  # run on the desktop
  fonts-wqy-microhei xdg-utils
  # test and measure
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xserver-xephyr xcompmgr x11-utils x11-apps xdotool imagemagick trayer tint2 openbox locales googletest
  # package and check it; run it on a Wayland compositor through Xwayland
  dpkg-dev lintian appstream desktop-file-utils weston xwayland
  # and on sway headless, with a screenshot tool
  sway grim
  # panels that show tray icons over D-Bus, each on a session bus of the tests' own
  dbus-daemon dbus-bin xfce4-panel lxqt-panel
  # the settings window as a screen reader reads it, on an accessibility bus of the tests' own
  at-spi2-core libatspi2.0-dev
)

# Wine takes the user's interface language from the locale; the Windows tests
# read the program in Chinese, which needs that locale.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  need_locale=1
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -eq 0 && -z "${need_locale:-}" ]]; then exit 0; fi

if [[ $(id -u) -ne 0 ]]; then
  echo "setup: missing, and installing needs root: ${missing[*]} ${need_locale:+the zh_CN.UTF-8 locale}" >&2
  exit 1
fi

fail() {
  echo "setup: $*" >&2
  exit 1
}

# The locks of dpkg and apt; whoever holds one of them is installing or
# updating, and apt-get would fail at once.
read -r -a locks <<<"${BUZZMOTE_SETUP_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock}"
wait_limit=${BUZZMOTE_LOCK_WAIT:-600}
[[ "$wait_limit" =~ ^[0-9]+$ ]] || fail "BUZZMOTE_LOCK_WAIT must be a whole number of seconds, not '$wait_limit'"
deadline=  # set when the first wait begins

# "PID LOCK" of the first lock held, from the kernel's list of locks (held
# ones only: a waiter's line has "->"), matched by the lock file's inode.
lock_holder() {
  local lock inode pid
  for lock in "${locks[@]}"; do
    inode=$(stat -c %i "$lock" 2>/dev/null) || continue
    pid=$(awk -v inode="$inode" '$2 != "->" && $6 ~ (":" inode "$") { print $5; exit }' /proc/locks)
    if [[ -n "$pid" ]]; then
      echo "$pid $lock"
      return
    fi
  done
}

# Waits, up to the deadline, until no lock is held, saying once what for.
wait_for_locks() {
  local holder told= pid lock name
  [[ -n "$deadline" ]] || deadline=$((SECONDS + wait_limit))
  while holder=$(lock_holder) && [[ -n "$holder" ]]; do
    read -r pid lock <<<"$holder"
    name=$(cat "/proc/$pid/comm" 2>/dev/null || echo "a process that has ended")
    if ((SECONDS >= deadline)); then
      fail "gave up after ${wait_limit} s waiting for $name (pid $pid) to let go of $lock." \
        "Let it finish (automatic updates can take a while) or stop it, then run this again;" \
        "BUZZMOTE_LOCK_WAIT=SECONDS waits longer."
    fi
    if [[ "$told" != "$pid $lock" ]]; then
      echo "setup: waiting for $name (pid $pid) to let go of $lock, at most $((deadline - SECONDS)) s more"
      told="$pid $lock"
    fi
    sleep 1
  done
}

# apt-get, after the locks are free; apt itself waits for dpkg's lock as long
# as is left, should another package manager take it first.
apt_get() {
  wait_for_locks
  local left=$((deadline - SECONDS))
  apt-get -q -o DPkg::Lock::Timeout=$((left > 0 ? left : 0)) "$@"
}

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_get update --error-on=any ||
    fail "'apt-get update' failed (its message is above): check the network connection and the" \
      "mirrors in /etc/apt/sources.list and /etc/apt/sources.list.d, then run this again."
  # A name the sources do not know fails the whole install; name it first.
  known=$(apt-cache policy "${missing[@]}" 2>/dev/null |
    awk '/^[^ ]/ { sub(/:$/, ""); p = $0 } /^  Candidate: / && $2 != "(none)" { print p }')
  unknown=()
  for p in "${missing[@]}"; do
    grep -qxF "$p" <<<"$known" || unknown+=("$p")
  done
  if [[ ${#unknown[@]} -gt 0 ]]; then
    fail "no package to install named ${unknown[*]} in the configured sources. These names are" \
      "Debian 12's (bookworm, main): check that /etc/apt/sources.list names bookworm with main," \
      "then run this again."
  fi
  apt_get install -y --no-install-recommends "${missing[@]}" ||
    fail "installing ${missing[*]} failed (apt's message is above). If it says dpkg was" \
      "interrupted, run 'dpkg --configure -a' first; then run this again."
fi

if [[ -n "${need_locale:-}" ]]; then
  echo "setup: making the zh_CN.UTF-8 locale"
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 ||
    fail "making the zh_CN.UTF-8 locale failed (localedef's message is above); the package" \
      "'locales' provides it: install it with 'apt-get install locales', then run this again."
fi
