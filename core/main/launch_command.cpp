#include "core/main/launch_command.h"

#include <charconv>
#include <vector>

#include "core/main/command_line.h"

#ifndef BUZZMOTE_VERSION
#error "BUZZMOTE_VERSION: the build gives the project's version"
#endif

namespace buzzmote::main {

namespace {

using platform::SessionCommand;
using platform::SessionRequest;

constexpr char kAddUsage[] = "--add takes a number of flies from 1 to 99";
// Of what was given instead: enough to recognise it, never a page of it.
constexpr std::size_t kShownChars = 24;

constexpr std::string_view kCommandWords[] = {"--settings", "--add", "--clear", "--exit"};

bool IsCommandWord(std::string_view word) {
  for (std::string_view known : kCommandWords)
    if (word == known) return true;
  return false;
}

constexpr char kUsage[] =
    "Usage: buzzmote [hide | --settings | --add N | --clear | --exit] [--verbose]\n"
    "       buzzmote --help | --version\n"
    "\n"
    "Houseflies crawl over the desktop. One copy runs in a session: a later\n"
    "start hands its command to that copy and ends.\n"
    "\n"
    "  (nothing)    start the flies; when a copy runs, show its settings\n"
    "  hide         start the flies without the tray icon\n"
    "  --settings   show the settings window (starting the flies if none run)\n"
    "  --add N      add N flies, 1 to 99, to the copy that runs\n"
    "  --clear      clear the flies of the copy that runs\n"
    "  --exit       end the copy that runs, as the tray menu's Exit does\n"
    "  --verbose    say on standard error how the program runs, for a bug report\n"
    "  -h, --help   show this text and end\n"
    "  --version    show the version and end\n";

}  // namespace

ParsedLaunch ParseLaunchCommand(std::string_view commandLine) {
  const std::vector<std::string> args = ProgramArgs(commandLine);
  const std::string word = args.size() > 1 ? args[1] : std::string();
  const bool verbose = args.size() != SplitCommandLine(commandLine).size();

  // Every word is looked at before anything starts: a start that cannot do
  // what was typed must not enrol the program, write its settings or wake
  // the copy that runs. --add's number is --add's to judge.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i == 2 && word == "--add") continue;
    if (arg == "--help" || arg == "-h") return Answer::Usage;
    if (arg == "--version") return Answer::Version;
    if (arg.starts_with('-') && !IsCommandWord(arg))
      return Refusal{"unknown option " + arg.substr(0, kShownChars), kRefusedLine, true};
  }

  const auto launch = [verbose](SessionRequest request, bool startsAlone, bool opensSettings) {
    return LaunchCommand{request, startsAlone, opensSettings, verbose};
  };
  if (word == "--settings") return launch({SessionCommand::ShowSettings, 0}, true, true);
  if (word == "--clear") return launch({SessionCommand::ClearFlies, 0}, false, false);
  if (word == "--exit") return launch({SessionCommand::Exit, 0}, false, false);
  if (word == "--add") {
    if (args.size() < 3 || args[2].empty()) return Refusal{std::string(kAddUsage) + "."};
    const std::string& number = args[2];
    std::uint32_t count = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), count);
    const SessionRequest request{SessionCommand::AddFlies, count};
    if (error != std::errc{} || end != number.data() + number.size() ||
        !platform::IsWellFormed(request))
      return Refusal{std::string(kAddUsage) + ", not " + number.substr(0, kShownChars) + "."};
    return launch(request, false, false);
  }
  // A second start from a shortcut or the session's autostart: the user
  // wants the program, so the running copy shows its settings.
  return launch({SessionCommand::ShowSettings, 0}, true, false);
}

std::string UsageText(std::string_view notes) {
  std::string text = kUsage;
  if (!notes.empty()) text.append("\n").append(notes);
  return text;
}

std::string VersionText() {
  return std::string("buzzmote ") + BUZZMOTE_VERSION + "\n";
}

}  // namespace buzzmote::main
