/*
 * Turns the buzzmote-sim command line into RunOptions or an error message, and supplies the help
 * text. ParseRunOptions walks the arguments once. It takes bare --help, -h and --version as flags;
 * every other argument must be a listed option with a value, given after '=' or as the next
 * argument. Each value is checked by a small helper, and the first bad one ends parsing with its
 * message. After the loop, combinations are checked: --screen against --monitor, the monitor
 * layout, and the work area against the screen. A repeated option overwrites its earlier value,
 * except --monitor and --fault, which accumulate.
 */
#include "backends/sim/run_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace buzzmote::sim {

namespace {

using Result = std::variant<RunOptions, std::string>;

// The whole string must be one number: "12" passes, while "", "12ms" and "-1" for an unsigned T
// fail. from_chars also fails when the value is out of range for T, so a seed of 4294967296 is
// refused.
template <typename T>
bool Whole(std::string_view s, T& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return !s.empty() && r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

// Splits at the first 'x'. "1920x1080" gives 1920 and 1080, while "1920x1080x2" fails because
// "1080x2" is not a whole number.
bool SizeOf(std::string_view s, platform::Size& out) {
  auto x = s.find('x');
  if (x == std::string_view::npos) return false;
  // Frames of the recording are whole screens in memory: keep them sane.
  return Whole(s.substr(0, x), out.width) && Whole(s.substr(x + 1), out.height) && out.width > 0 &&
         out.height > 0 && out.width <= 16384 && out.height <= 16384;
}

// As a desktop reports it: lower-case ISO 639, two or three letters.
bool LanguageCode(std::string_view s) {
  // Only ASCII lower case passes, so "EN" and "en1" are refused.
  return (s.size() == 2 || s.size() == 3) &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

std::variant<RunOptions, std::string> ParseRunOptions(std::span<const std::string_view> args) {
  RunOptions o;
  // The index selects the string alternative of the variant, the error, explicitly.
  auto bad = [](std::string message) { return Result(std::in_place_index<1>, std::move(message)); };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Flags only: parsing goes on, so a bad option after --help still yields an error.
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      continue;
    }
    if (arg == "--version") {
      o.version = true;
      continue;
    }
    // Anything else not starting with "--" is refused, including single-dash options and stray
    // values.
    if (!arg.starts_with("--")) return bad("unexpected argument " + std::string(arg));
    std::string_view name = arg, value;
    bool haveValue = false;
    // Splits at the first '=', so "--args=a=b" gives the value "a=b". "--args=" counts as an empty
    // value given.
    if (auto eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      haveValue = true;
    }
    static constexpr std::string_view kTakesValue[] = {
        "--seconds", "--seed",   "--screen", "--work-area", "--args", "--registry", "--script",
        "--trace",   "--record", "--fps",    "--msgbox-ms", "--lang", "--fault",    "--monitor"};
    // The name is checked before any value is taken, so an unknown option is reported by its name
    // alone.
    if (std::find(std::begin(kTakesValue), std::end(kTakesValue), name) == std::end(kTakesValue)) {
      return bad("unknown option " + std::string(name));
    }
    if (!haveValue) {
      // The next argument is taken as the value whatever it looks like, so "--args --help" sets
      // args to "--help".
      if (i + 1 == args.size()) return bad(std::string(name) + " needs a value");
      value = args[++i];
    }
    std::string v(value);
    if (name == "--seconds") {
      double s = 0;
      auto r = std::from_chars(v.data(), v.data() + v.size(), s);
      // !(s >= 0) also refuses NaN, which from_chars can produce. Infinity fails s > 1e9.
      if (v.empty() || r.ec != std::errc{} || r.ptr != v.data() + v.size() || !(s >= 0) ||
          s > 1e9) {
        return bad("--seconds needs a number of seconds from 0 to 1e9, not " + v);
      }
      // Rounds to the nearest millisecond: 2.5 gives 2500, and 0.0004 gives 0.
      o.ms = std::llround(s * 1000);
    } else if (name == "--seed") {
      if (!Whole(value, o.seed))
        return bad("--seed needs a whole number from 0 to 4294967295, not " + v);
    } else if (name == "--screen") {
      if (!SizeOf(value, o.screen))
        return bad("--screen needs WIDTHxHEIGHT (1 to 16384 each), not " + v);
    } else if (name == "--monitor") {
      std::optional<MonitorSpec> m = ParseMonitor(value);
      if (!m) {
        return bad(
            "--monitor needs WIDTHxHEIGHT+X+Y or WIDTHxHEIGHT+X+Y@SCALE (sizes 1 to 16384, "
            "scale 0.5 to 4), not " +
            v);
      }
      // Appended in order, so the first --monitor is the primary.
      o.monitors.push_back(*m);
    } else if (name == "--work-area") {
      platform::Size s;
      if (!SizeOf(value, s))
        return bad("--work-area needs WIDTHxHEIGHT (1 to 16384 each), not " + v);
      // Compared with the screen only after the loop, since --screen or --monitor may come later.
      o.workArea = s;
    } else if (name == "--args") {
      o.args = v;
    } else if (name == "--registry" || name == "--script" || name == "--trace" ||
               name == "--record") {
      // Only an empty name is refused. "-" passes here and means standard output for --trace.
      if (v.empty()) return bad(std::string(name) + " needs a file name");
      (name == "--registry" ? o.registry
       : name == "--script" ? o.script
       : name == "--trace"  ? o.trace
                            : o.record) = v;
    } else if (name == "--fps") {
      // Whole has already stored the number when the range is checked, but a failure returns the
      // error and discards o.
      if (!Whole(value, o.fps) || o.fps < 1 || o.fps > 1000) {
        return bad("--fps needs a whole number from 1 to 1000, not " + v);
      }
    } else if (name == "--lang") {
      if (!LanguageCode(value))
        return bad("--lang needs a language code of two or three letters (zh, en), not " + v);
      o.language = v;
    } else if (name == "--fault") {
      const std::optional<Fault> fault = FaultByName(value);
      if (!fault)
        return bad(
            "--fault needs timers, layered-style, layered-update, registry-write or "
            "tray-add, not " +
            v);
      o.faults.push_back(*fault);
    } else if (name == "--msgbox-ms") {
      // No upper bound: any non-negative value that fits in 64 bits is accepted.
      if (!Whole(value, o.msgboxMs) || o.msgboxMs < 0) {
        return bad("--msgbox-ms needs a whole number of milliseconds, not " + v);
      }
    }
  }
  // The raw arguments are scanned again because o.screen always holds a size, default or given.
  bool screenGiven = std::ranges::any_of(
      args, [](std::string_view a) { return a == "--screen" || a.starts_with("--screen="); });
  if (!o.monitors.empty()) {
    if (screenGiven) return bad("--screen and --monitor are two ways to say one thing: give one");
    if (std::optional<std::string> e = LayoutError(o.monitors)) return bad(*e);
    // The primary's size becomes the screen. For example, --monitor 1280x720+0+0 --monitor
    // 1920x1080+1280+0 gives a screen of 1280x720.
    o.screen = {o.monitors[0].bounds.width, o.monitors[0].bounds.height};
  }
  // With neither --screen nor --monitor the screen is 1920x1080, so a work area of 2560x1440 is
  // refused.
  if (o.workArea && (o.workArea->width > o.screen.width || o.workArea->height > o.screen.height)) {
    return bad("the work area must fit within the screen");
  }
  return o;
}

// A raw string literal, so the text is returned exactly as laid out, line breaks included.
std::string HelpText() {
  return R"(Usage: buzzmote-sim [options]
Runs Buzzmote on a simulated desktop with a virtual clock, and exits with the
program's own exit code (0, 255 or 1).

  --seconds S        virtual seconds to run (default 10); the run ends earlier
                     when the program ends. Events due at exactly S still run.
  --seed N           origin of the virtual clock and performance counter
                     (default 1); same options give the same trace
  --screen WxH       the primary display (default 1920x1080)
  --monitor WxH+X+Y[@S]  a monitor at desktop pixels (X, Y), at scale S (dpi
                     / 96, default 1); once per monitor, the primary first,
                     in place of --screen
  --work-area WxH    extent of the primary's work area (default: the primary
                     less a 40-pixel taskbar)
  --args TEXT        the program's command line after its own name
  --registry FILE    .reg file loaded as the current user's registry before
                     start-up and written back, whole, when the run ends
  --script FILE      timed user actions (below)
  --trace FILE       JSON Lines trace of what the program did; - for standard output
  --record FILE.png  animated PNG of the virtual desktop
  --fps N            frames per virtual second for --record (default 25)
  --msgbox-ms N      virtual time a message box stays open before it is
                     answered with OK (default 0)
  --fault KIND       a fault on from before start-up (as the script's fault
                     KIND on); may be given more than once
  --lang CODE        the user's language as the desktop reports it, an ISO 639
                     code: zh (the default) shows the program's Chinese texts,
                     any other (en, de, ...) its English ones
  --help, --version

Script: one action a line, "<ms> <action> <arguments>"; # comments.
  move X Y | dblclick X Y | touch N | dblclick-fly N
  tray dblclick|rclick|click|activate | menu NAME
  traymenu NAME      (NAME chosen where a panel draws the tray's menu itself)
  check NAME on|off | type NAME TEXT | key NAME up|down|enter|tab|shift-tab
  click NAME         (NAME.up / NAME.down: the arrows of a spin edit)
  post 1127 | close | endsession [cancel] | screen W H | work-area W H
  monitors WxH+X+Y[@S] ...   (a new layout, the primary first)
  fault timers|layered-style|layered-update|registry-write|tray-add|notify on|off
  taskbar-created    the notification area is made anew, without the icon
  start [ARGS]       a later start of the program with these arguments (such as
                     --add 5): it hands them to the running copy and ends
  lock on|off | display off|on   (nobody sees the desktop while locked or off:
                     the flies' timers stop, "timers" in the trace)
  fullscreen N on|off  another program's window, active and full-screen on
                     monitor N (1 = the primary), comes or goes

Exit status 2: a bad option, a file that cannot be read, or a bad script line.
)";
}

}  // namespace buzzmote::sim
