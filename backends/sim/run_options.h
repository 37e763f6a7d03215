// The command line of buzzmote-sim.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backends/sim/monitors.h"
#include "backends/sim/script.h"
#include "platform/platform.h"

namespace buzzmote::sim {

struct RunOptions {
  std::int64_t ms = 10000;  // --seconds, in virtual milliseconds
  std::uint32_t seed = 1;
  platform::Size screen{1920, 1080};
  std::vector<MonitorSpec> monitors;  // --monitor, in order; empty: --screen
  std::optional<platform::Size> workArea;
  std::string args;
  std::string registry;  // empty: none
  std::string script;
  std::string trace;  // "-": standard output
  std::string record;
  int fps = 25;
  std::int64_t msgboxMs = 0;
  std::string language = "zh";
  std::vector<Fault> faults;  // --fault: on from before start-up
  bool help = false;
  bool version = false;
};

// The arguments after the program's name; the error text when they are bad.
std::variant<RunOptions, std::string> ParseRunOptions(std::span<const std::string_view> args);

std::string HelpText();

}  // namespace buzzmote::sim
