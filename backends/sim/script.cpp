/*
 * Turns script text into timed actions. ParseScript splits lines, skips blank and '#' lines, reads
 * each leading millisecond time and hands the rest to ParseAction. ParseAction uses a Parser to
 * take words one at a time. ParseArguments picks the action by its first word and fills the
 * matching ScriptAction fields. Each Parser helper returns false on failure and keeps only the
 * first message, so the && chains stop at the first bad word. The fault-name table is shared by
 * the `fault` action, FaultName and FaultByName.
 */
#include "backends/sim/script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace buzzmote::sim {

namespace {

// Its size is tied to kFaultCount, so a new Fault needs an entry here and in the list of names in
// the unknown-kind message.
constexpr std::array<std::pair<std::string_view, Fault>, kFaultCount> kFaults{{
    {"timers", Fault::Timers},
    {"layered-style", Fault::LayeredStyle},
    {"layered-update", Fault::LayeredUpdate},
    {"registry-write", Fault::RegistryWrite},
    {"tray-add", Fault::TrayAdd},
    {"notify", Fault::Notify},
}};

// '\n' is not here because ParseScript splits lines first. '\r' is, so lines of CRLF files trim
// cleanly.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

// Splits off the next word; `rest` keeps what follows, blanks trimmed.
std::string_view NextWord(std::string_view& rest) {
  // Trims first, so leading blanks are skipped. For example, "  move 10 20" gives the word "move"
  // and leaves "10 20".
  rest = Trim(rest);
  std::size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end]))
    ++end;
  std::string_view word = rest.substr(0, end);
  rest = Trim(rest.substr(end));
  return word;
}

template <typename T>
std::optional<T> Number(std::string_view s) {
  T v{};
  // from_chars must consume the whole word: "12ms" and "+5" are rejected, and out-of-range values
  // give an error code, so they are rejected too. "-5" parses, which is why callers check
  // minimums.
  if (s.empty()) return std::nullopt;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

struct Parser {
  std::string_view rest;
  std::string error;

  // Keeps only the first message. It always returns false, so `return Fail(...)` ends a chain.
  bool Fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }
  bool Word(std::string_view what, std::string& out) {
    out = NextWord(rest);
    // Fail runs only when the word is empty, because of the short-circuit ||.
    return !out.empty() || Fail("missing " + std::string(what));
  }
  // `min` bounds the value. For example, "touch 0" fails with "fly number must be at least 1".
  bool Int(std::string_view what, int& out, int min) {
    std::string_view w = NextWord(rest);
    if (w.empty()) return Fail("missing " + std::string(what));
    auto v = Number<int>(w);
    if (!v) return Fail(std::string(what) + " is not a whole number: " + std::string(w));
    if (*v < min) return Fail(std::string(what) + " must be at least " + std::to_string(min));
    out = *v;
    return true;
  }
  // The error lists the choices in order, for example "key must be one of up, down, enter, tab,
  // shift-tab: left".
  bool OneOf(std::string_view what, std::string& out,
             std::initializer_list<std::string_view> allowed) {
    if (!Word(what, out)) return false;
    if (std::ranges::find(allowed, out) != allowed.end()) return true;
    std::string list;
    for (auto a : allowed)
      list += (list.empty() ? "" : ", ") + std::string(a);
    return Fail(std::string(what) + " must be one of " + list + ": " + out);
  }
  bool OnOff(bool& on) {
    std::string w;
    if (!OneOf("state", w, {"on", "off"})) return false;
    on = w == "on";
    return true;
  }
  // Any words left over make the line an error instead of being ignored.
  bool End() { return rest.empty() || Fail("unexpected text: " + std::string(rest)); }
};

bool ParseArguments(std::string_view action, Parser& p, ScriptAction& a) {
  // Sets the kind only on a match. The first matching name in each || chain decides the kind.
  auto is = [&](std::string_view name, ActionKind kind) {
    if (action != name) return false;
    a.kind = kind;
    return true;
  };
  if (is("move", ActionKind::Move) || is("dblclick", ActionKind::DblClick)) {
    // With INT32_MIN as the minimum, any value that fits in an int is accepted, negatives
    // included.
    return p.Int("x", a.x, INT32_MIN) && p.Int("y", a.y, INT32_MIN) && p.End();
  }
  if (is("touch", ActionKind::Touch) || is("dblclick-fly", ActionKind::DblClickFly)) {
    return p.Int("fly number", a.n, 1) && p.End();
  }
  if (is("tray", ActionKind::Tray)) {
    return p.OneOf("tray event", a.word, {"dblclick", "rclick", "click", "activate"}) && p.End();
  }
  if (is("menu", ActionKind::Menu) || is("traymenu", ActionKind::TrayMenu) ||
      is("click", ActionKind::Click)) {
    return p.Word("name", a.name) && p.End();
  }
  if (is("check", ActionKind::Check)) {
    return p.Word("name", a.name) && p.OnOff(a.on) && p.End();
  }
  if (is("type", ActionKind::Type)) {
    if (!p.Word("name", a.name)) return false;
    // NextWord has already trimmed the rest, so the text keeps its inner spacing but loses blanks
    // at either end. End() is not called, because every word belongs to the text.
    a.text = p.rest;  // the rest of the line, as typed; may be empty
    return true;
  }
  if (is("key", ActionKind::Key)) {
    return p.Word("name", a.name) &&
           p.OneOf("key", a.word, {"up", "down", "enter", "tab", "shift-tab"}) && p.End();
  }
  if (is("post", ActionKind::Post)) return p.Int("message", a.n, 0) && p.End();
  if (is("close", ActionKind::Close)) return p.End();
  if (is("endsession", ActionKind::EndSession)) {
    // A bare "endsession" means the session end goes ahead. Only "endsession cancel" sets on to
    // false.
    if (p.rest.empty()) {
      a.on = true;
      return true;
    }
    std::string w;
    a.on = false;
    return p.OneOf("endsession argument", w, {"cancel"}) && p.End();
  }
  if (is("screen", ActionKind::Screen) || is("work-area", ActionKind::WorkArea)) {
    return p.Int("width", a.x, 1) && p.Int("height", a.y, 1) && p.End();
  }
  if (is("monitors", ActionKind::Monitors)) {
    // Takes every remaining word as a monitor; no words leave the list empty for LayoutError to
    // judge.
    for (std::string_view w = NextWord(p.rest); !w.empty(); w = NextWord(p.rest)) {
      std::optional<MonitorSpec> m = ParseMonitor(w);
      if (!m)
        return p.Fail("a monitor is WIDTHxHEIGHT+X+Y or WIDTHxHEIGHT+X+Y@SCALE, not " +
                      std::string(w));
      a.monitors.push_back(*m);
    }
    if (std::optional<std::string> e = LayoutError(a.monitors)) return p.Fail(*e);
    return true;
  }
  if (is("taskbar-created", ActionKind::TaskbarCreated)) return p.End();
  if (is("start", ActionKind::Start)) {
    a.text = p.rest;  // the later start's own arguments, split as the program splits them
    return true;
  }
  if (is("fullscreen", ActionKind::FullScreen)) {
    return p.Int("monitor", a.n, 1) && p.OnOff(a.on) && p.End();
  }
  if (is("lock", ActionKind::Lock) || is("display", ActionKind::Display)) {
    return p.OnOff(a.on) && p.End();
  }
  if (is("fault", ActionKind::SetFault)) {
    std::string w;
    if (!p.Word("fault kind", w)) return false;
    // Finds the pair whose first member equals w.
    auto it = std::ranges::find(kFaults, w, &std::pair<std::string_view, Fault>::first);
    if (it == kFaults.end()) {
      return p.Fail("unknown fault kind: " + w +
                    " (timers, layered-style, layered-update, registry-write, tray-add, notify)");
    }
    a.fault = it->second;
    return p.OnOff(a.on) && p.End();
  }
  return p.Fail("unknown action: " + std::string(action));
}

}  // namespace

// Returns "?" for a Fault value that has no row in the table.
std::string_view FaultName(Fault fault) {
  for (auto [name, f] : kFaults) {
    if (f == fault) return name;
  }
  return "?";
}

std::optional<Fault> FaultByName(std::string_view name) {
  for (auto [n, f] : kFaults) {
    if (n == name) return f;
  }
  return std::nullopt;
}

std::variant<ScriptAction, ScriptError> ParseAction(std::string_view line) {
  Parser p{line, {}};
  ScriptAction a;
  std::string_view action = NextWord(p.rest);
  if (action.empty()) return ScriptError{0, "missing action"};
  if (!ParseArguments(action, p, a)) return ScriptError{0, p.error};
  return a;
}

std::variant<std::vector<ScriptAction>, ScriptError> ParseScript(std::string_view text) {
  std::vector<ScriptAction> actions;
  int lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    // Without a trailing newline, find gives npos, so the last line is the whole remainder and
    // text becomes empty.
    std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // '#' counts only as the first character after trimming, so a '#' later in a line is part of
    // that line.
    if (line.empty() || line.front() == '#') continue;

    std::string_view rest = line;
    std::string_view time = NextWord(rest);
    auto t = Number<std::int64_t>(time);
    if (!t)
      return ScriptError{lineNo,
                         "time is not a whole number of milliseconds: " + std::string(time)};
    // Number accepts a leading '-', so negative times are caught here with a message of their own.
    if (*t < 0) return ScriptError{lineNo, "time must not be negative"};
    auto parsed = ParseAction(rest);
    if (auto* e = std::get_if<ScriptError>(&parsed)) return ScriptError{lineNo, e->message};
    ScriptAction a = std::get<ScriptAction>(std::move(parsed));
    a.t = *t;
    a.line = lineNo;
    actions.push_back(std::move(a));
  }
  // A stable sort keeps file order within one time. For example, lines "100 a", "50 b", "100 c"
  // run as b, a, c.
  std::ranges::stable_sort(actions, {}, &ScriptAction::t);
  return actions;
}

}  // namespace buzzmote::sim
