# Sourced by the X11 benches: a folder for the run, everything started in it
# ended when the bench ends, and virtual X servers as the benches want them.
# Needs $xbench (the bench's own X client) set before a server is started.

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts an Xvfb of SIZE (1280x800) named NAME in the run's folder, waits
# until it answers, and parks its pointer in a corner, out of the flies' way
# (Xvfb's pointer rests at the centre, where new flies appear). Sets
# xserver_display to the server's display, ":N".
start_xvfb() {  # NAME SIZE
  exec 3>"$work/display-$1"
  Xvfb -displayfd 3 -screen 0 "$2x24" -nolisten tcp -noreset >"$work/xvfb-$1.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  for _ in $(seq 100); do [[ -s $work/display-$1 ]] && break; sleep 0.1; done
  xserver_display=:$(cat "$work/display-$1")
  for _ in $(seq 100); do DISPLAY=$xserver_display "$xbench" count x >/dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY=$xserver_display "$xbench" corner
}
