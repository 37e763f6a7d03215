#!/usr/bin/env bash
# scripts/setup.sh with dpkg-query, apt-get and apt-cache of the test's own on
# the PATH and lock files of its own, so nothing is installed:
#   check-setup.sh CASE SETUP_SH
set -euo pipefail
case_name=$1
setup=$2

work=$(mktemp -d -t buzzmote-setup.XXXXXX)
holder=
finish() {
  if [[ -n "$holder" ]]; then kill "$holder" 2>/dev/null || true; wait "$holder" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAIL ($case_name): $*" >&2
  for f in out err apt.log; do [[ -f "$work/$f" ]] && sed "s/^/  $f: /" "$work/$f" >&2; done
  exit 1
}

# The package manager: every package is installed but those in FAKE_MISSING,
# every name is known but those in FAKE_UNKNOWN; apt-get logs its arguments,
# and whether a lock was held when it was called.
mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'EOS'
#!/bin/sh
for p in $FAKE_MISSING; do [ "$p" = "$3" ] && exit 1; done
printf 'install ok installed'
EOS
cat >"$work/bin/apt-cache" <<'EOS'
#!/bin/sh
shift
for p in "$@"; do
  case " $FAKE_UNKNOWN " in *" $p "*) continue ;; esac
  printf '%s:\n  Installed: (none)\n  Candidate: 1.0-1\n' "$p"
done
EOS
cat >"$work/bin/apt-get" <<'EOS'
#!/bin/sh
for lock in $BUZZMOTE_SETUP_LOCKS; do
  flock -n "$lock" true || echo "called while $lock was held" >>"$FAKE_LOG"
done
echo "$*" >>"$FAKE_LOG"
case " $* " in
  *" update "*) [ -z "$FAKE_UPDATE_FAIL" ] ;;
  *" install "*) [ -z "$FAKE_INSTALL_FAIL" ] ;;
esac
EOS
printf '#!/bin/sh\necho zh_CN.utf8\n' >"$work/bin/locale"
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
chmod +x "$work/bin/"*
touch "$work/lock-frontend" "$work/lists-lock"
export PATH="$work/bin:$PATH" FAKE_LOG="$work/apt.log" FAKE_MISSING= FAKE_UNKNOWN= \
  FAKE_UPDATE_FAIL= FAKE_INSTALL_FAIL= BUZZMOTE_LOCK_WAIT=600 \
  BUZZMOTE_SETUP_LOCKS="$work/lock-frontend $work/lists-lock"
touch "$FAKE_LOG"

# Another package manager holding the lists' lock until it is told to let go.
hold_lock() {
  mkfifo "$work/release"
  timeout 500 flock "$work/lists-lock" sh -c 'read x <"$1"' sh "$work/release" &
  holder=$!
  for _ in $(seq 600); do
    flock -n "$work/lists-lock" true || return 0
    sleep 0.1
  done
  fail "the lock holder did not take the lock"
}

run_setup() {
  status=0
  timeout 500 bash "$setup" >"$work/out" 2>"$work/err" || status=$?
}
expect_status() { [[ $status -eq $1 ]] || fail "setup ended with $status, not $1"; }
said() { grep -qF -- "$1" "$work/out" "$work/err" || fail "setup did not say '$1'"; }
apt_called() { grep -qE -- "$1" "$FAKE_LOG" || fail "apt-get was not called with '$1'"; }
apt_not_called() { ! grep -qE -- "$1" "$FAKE_LOG" || fail "apt-get was called with '$1'"; }

case $case_name in
  nothing-missing)
    run_setup
    expect_status 0
    [[ ! -s "$FAKE_LOG" ]] || fail "apt-get was called with nothing to install"
    ;;
  installs-missing)
    FAKE_MISSING="sway grim" run_setup
    expect_status 0
    apt_called '^-q -o DPkg::Lock::Timeout=[0-9]+ update --error-on=any$'
    apt_called 'install -y --no-install-recommends sway grim$'
    ;;
  waits-for-lock)
    hold_lock
    FAKE_MISSING=sway timeout 500 bash "$setup" >"$work/out" 2>"$work/err" &
    setup_pid=$!
    # setup first asks dpkg about each package, which takes a while on a busy machine.
    for _ in $(seq 3000); do
      grep -q "waiting for" "$work/out" && break
      kill -0 "$setup_pid" 2>/dev/null || break
      sleep 0.1
    done
    said "to let go of $work/lists-lock"
    said "(pid "
    echo >"$work/release"
    status=0
    wait "$setup_pid" || status=$?
    expect_status 0
    ! grep -q "called while" "$FAKE_LOG" || fail "apt-get ran while the lock was held"
    apt_called 'install -y --no-install-recommends sway$'
    ;;
  gives-up-on-lock)
    hold_lock
    FAKE_MISSING=sway BUZZMOTE_LOCK_WAIT=1 run_setup
    expect_status 1
    said "gave up after 1 s waiting for"
    said "to let go of $work/lists-lock"
    said "run this again"
    [[ ! -s "$FAKE_LOG" ]] || fail "apt-get was called while the lock was held"
    ;;
  unknown-package)
    FAKE_MISSING="sway grim xvfb" FAKE_UNKNOWN="grim xvfb" run_setup
    expect_status 1
    said "no package to install named xvfb grim"
    apt_not_called install
    ;;
  update-fails)
    FAKE_MISSING=sway FAKE_UPDATE_FAIL=1 run_setup
    expect_status 1
    said "'apt-get update' failed"
    said "network"
    apt_not_called install
    ;;
  install-fails)
    FAKE_MISSING="sway grim" FAKE_INSTALL_FAIL=1 run_setup
    expect_status 1
    said "installing sway grim failed"
    ;;
  bad-wait-limit)
    FAKE_MISSING=sway BUZZMOTE_LOCK_WAIT=soon run_setup
    expect_status 1
    said "BUZZMOTE_LOCK_WAIT must be a whole number of seconds, not 'soon'"
    [[ ! -s "$FAKE_LOG" ]] || fail "apt-get was called"
    ;;
  *) fail "no such case" ;;
esac
echo "ok ($case_name)"
