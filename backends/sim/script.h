// The script of a simulated run: timed user actions, one a line,
//   <ms since start-up> <action> <arguments>
// Blank lines and lines starting with '#' are left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backends/sim/monitors.h"

namespace buzzmote::sim {

// Notify: the desktop has no notification service.
enum class Fault { Timers, LayeredStyle, LayeredUpdate, RegistryWrite, TrayAdd, Notify };
inline constexpr int kFaultCount = 6;

enum class ActionKind {
  Move,         // x y
  DblClick,     // x y
  Touch,        // n
  DblClickFly,  // n
  Tray,         // word: dblclick | rclick | click | activate
  Menu,         // name
  TrayMenu,     // name: chosen from the menu the panel draws itself
  Check,        // name, on
  Type,         // name, text (the rest of the line, may be empty)
  Key,          // name, word: up | down | enter | tab | shift-tab
  Click,        // name (NAME.up / NAME.down: a spin edit's arrows)
  Post,         // n: the message number
  Close,
  EndSession,      // on: goes ahead (false for "endsession cancel")
  Screen,          // x = width, y = height
  WorkArea,        // x = width, y = height
  SetFault,        // fault, on
  Monitors,        // monitors: a new layout, the primary first
  Start,           // text: the command line after the program's name; a later start
  Lock,            // on: the session is locked
  Display,         // on: the display is on
  TaskbarCreated,  // the notification area is made anew, empty
  FullScreen,      // n: the monitor (1 = the primary); on: another program's
                   // full-screen window becomes active there, or goes
};

struct ScriptAction {
  std::int64_t t = 0;
  int line = 0;  // 0 for actions that come from code rather than a file
  ActionKind kind = ActionKind::Move;
  int x = 0;
  int y = 0;
  int n = 0;
  std::string name;
  std::string word;
  std::string text;
  bool on = false;
  Fault fault = Fault::Timers;
  std::vector<MonitorSpec> monitors;
};

struct ScriptError {
  int line = 0;
  std::string message;
};

// The actions in the order they are to run: by time, and in file order
// within one time. On any bad line: the first error, and no actions.
std::variant<std::vector<ScriptAction>, ScriptError> ParseScript(std::string_view text);

// One line without its time, as a test writes it: "touch 1", "menu pmiAdd".
std::variant<ScriptAction, ScriptError> ParseAction(std::string_view line);

std::string_view FaultName(Fault fault);
std::optional<Fault> FaultByName(std::string_view name);

}  // namespace buzzmote::sim
