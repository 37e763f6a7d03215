// buzzmote-sim: the program on a simulated desktop, with a virtual clock,
// a scripted user, a trace and a recording. See --help.
#include <cstdio>
#include <string_view>
#include <vector>

#include "backends/sim/runner.h"
#include "core/Buzzmote/buzzmote.h"

int main(int argc, char** argv) {
  using namespace buzzmote::sim;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto parsed = ParseRunOptions(args);
  if (parsed.index() == 1) {
    std::fprintf(stderr, "buzzmote-sim: %s (see --help)\n", std::get<1>(parsed).c_str());
    return 2;
  }
  const RunOptions& options = std::get<0>(parsed);
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("buzzmote-sim %s\n", BUZZMOTE_VERSION);
    return 0;
  }
  return RunSimulation(
      options, [](Desktop& desk) { return buzzmote::RunBuzzmote(desk); }, stdout, stderr);
}
