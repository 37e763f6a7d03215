# Where a program's CPU went: reads `perf script -F ip,sym,dso` of a
# recording made without call graphs, one sample per 250 us of CPU
# (-e cpu-clock -c 250000), and prints, for each part, its CPU as % of one
# core over `seconds`.
#
#   perf script -F ip,sym,dso -i DATA | awk -v seconds=20 -f parts.awk
#
# Each sample counts where it ran, not who called: time spent in libxcb on
# behalf of the fly windows counts as libxcb.
NF {
  frame = $0
  sub(/^[ \t]*[0-9a-f]+ /, "", frame)
  n = split(frame, words, "(")
  dso = words[n]
  sym = frame
  sub(/ \([^(]*$/, "", sym)
  if (dso ~ /kernel/) part = "kernel"
  else if (dso ~ /libQt6|libX11|libICE|libSM|libdbus|libglib/) part = "Qt and Xlib"
  else if (dso ~ /libxcb/) part = "libxcb"
  else if (dso ~ /libc\.so|libstdc\+\+|libm\.so|ld-linux|vdso|libgcc/) part = "C and C++ runtime"
  else if (dso ~ /libpng|libz\./) part = "sprite decoding"
  else if (dso ~ /\/xbench\)/) part = "replay's own code"
  else if (dso ~ /\/buzzmote\)/) {
    # The backend's own functions and the containers of its own types.
    if (sym ~ /^(non-virtual thunk to )?(std::[A-Za-z_:]+<)?buzzmote::x11::/) part = "x11 backend"
    else part = "the flies' own logic"
  } else part = "other"
  count[part]++
  total++
}
END {
  for (part in count) printf "%7.3f %s\n", count[part] * 0.025 / seconds, part
  printf "%7.3f %s\n", total * 0.025 / seconds, "total"
}
