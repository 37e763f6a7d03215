#include "core/main/launch_command.h"

#include <charconv>
#include <vector>

#include "core/main/command_line.h"

namespace buzzmote::main {

namespace {

using platform::SessionCommand;
using platform::SessionRequest;

constexpr char kAddUsage[] = "--add takes a number of flies from 1 to 99";
// Of what was given instead: enough to recognise it, never a page of it.
constexpr std::size_t kShownChars = 24;

}  // namespace

std::variant<LaunchCommand, std::string> ParseLaunchCommand(std::string_view commandLine) {
  const std::vector<std::string> args = SplitCommandLine(commandLine);
  const std::string word = args.size() > 1 ? args[1] : std::string();
  if (word == "--settings") return LaunchCommand{{SessionCommand::ShowSettings, 0}, true, true};
  if (word == "--clear") return LaunchCommand{{SessionCommand::ClearFlies, 0}, false, false};
  if (word == "--exit") return LaunchCommand{{SessionCommand::Exit, 0}, false, false};
  if (word == "--add") {
    if (args.size() < 3 || args[2].empty()) return std::string(kAddUsage) + ".";
    const std::string& number = args[2];
    std::uint32_t count = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), count);
    const SessionRequest request{SessionCommand::AddFlies, count};
    if (error != std::errc{} || end != number.data() + number.size() ||
        !platform::IsWellFormed(request))
      return std::string(kAddUsage) + ", not " + number.substr(0, kShownChars) + ".";
    return LaunchCommand{request, false, false};
  }
  // A second start from a shortcut or the session's autostart: the user
  // wants the program, so the running copy shows its settings.
  return LaunchCommand{{SessionCommand::ShowSettings, 0}, true, false};
}

}  // namespace buzzmote::main
