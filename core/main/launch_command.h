// What a start of the program asks for: the launcher's actions (--settings,
// --add N, --clear, --exit), or a plain start. A copy that already runs in the
// session takes the request; when none runs, only a plain start and
// --settings start the program.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "platform/platform.h"

namespace buzzmote::main {

struct LaunchCommand {
  platform::SessionRequest request;  // what the running copy is asked
  bool startsAlone = false;          // when no copy runs: start the program
  bool opensSettings = false;        // and open its settings window
  friend bool operator==(const LaunchCommand&, const LaunchCommand&) = default;
};

// Reads argument 1 (and argument 2 for --add). Anything that is not one of
// the launcher's words, "hide" among them, is a plain start, as it has
// always been. The error text says what was wrong with --add's number.
std::variant<LaunchCommand, std::string> ParseLaunchCommand(std::string_view commandLine);

}  // namespace buzzmote::main
