// What a start of the program asks for: the launcher's actions (--settings,
// --add N, --clear, --exit), or a plain start; or an answer and nothing else
// (--help, --version, a refused word). A copy that already runs in the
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
  bool verbose = false;              // --verbose: tell how the program runs
  friend bool operator==(const LaunchCommand&, const LaunchCommand&) = default;
};

// --help, -h and --version: answered on standard output; nothing starts.
enum class Answer { Usage, Version };

// A command line the program does not run: said on standard error, with the
// usage after it when `withUsage`, and the start ends with `exitCode`.
struct Refusal {
  std::string text;
  int exitCode = 1;
  bool withUsage = false;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

using ParsedLaunch = std::variant<LaunchCommand, Answer, Refusal>;

inline constexpr char kVerboseWord[] = "--verbose";
// A command line whose words the program cannot run (an unknown option).
inline constexpr int kRefusedLine = 2;

// Argument 1 names the command (argument 2 is --add's number); "hide" and
// any other word that is not an option make a plain start, as they always
// have. --verbose may stand anywhere and is taken out first. --help, -h and
// --version anywhere answer; any other word that starts with "-" and is none
// of the program's options is refused, before anything starts.
ParsedLaunch ParseLaunchCommand(std::string_view commandLine);

// The usage text, whole lines, with the desktop's own `notes` at its end.
std::string UsageText(std::string_view notes);
// "buzzmote" and the version, one line.
std::string VersionText();

}  // namespace buzzmote::main
