#!/usr/bin/env bash
# Installs what Buzzmote needs to build, run and test, by Debian package name.
# Run as root on Debian 12; does nothing when everything is there already.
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
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [[ -n "${need_locale:-}" ]]; then
  echo "setup: making the zh_CN.UTF-8 locale"
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
