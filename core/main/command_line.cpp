/*
 * Splits the system's single command line into arguments, drops the verbose word after the program
 * name, and answers each argument lookup by splitting the line afresh.
 */
#include "core/main/command_line.h"

#include "core/main/launch_command.h"

namespace buzzmote::main {

namespace {

bool IsSeparator(char c) {
  // Space, tab, line ends and NUL all separate alike.
  return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && IsSeparator(line[i]))
      ++i;
    if (i == line.size()) break;
    std::string arg;
    bool quoted = false;
    for (; i < line.size() && (quoted || !IsSeparator(line[i])); ++i) {
      // A quote only toggles grouping, so a"b c"d gives the one argument ab cd, "" gives an empty
      // argument, and an unclosed quote runs to the end of the line.
      if (line[i] == '"') {
        quoted = !quoted;
      } else {
        arg += line[i];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::vector<std::string> ProgramArgs(std::string_view line) {
  std::vector<std::string> args;
  for (std::string& arg : SplitCommandLine(line))
    if (args.empty() || arg != kVerboseWord) args.push_back(std::move(arg));
  return args;
}

std::string ParamStr(std::string_view line, std::size_t index) {
  std::vector<std::string> args = ProgramArgs(line);
  return index < args.size() ? args[index] : std::string();
}

bool StartedHidden(platform::Platform& os) {
  return ParamStr(os.CommandLine(), 1) == "hide";
}

}  // namespace buzzmote::main
