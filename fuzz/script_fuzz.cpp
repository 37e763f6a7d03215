// The scripts of the simulated desktop: any text is either refused with a
// line of its own or read into actions in time order.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backends/sim/script.h"

using namespace buzzmote::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = ParseScript(text);
  if (auto* error = std::get_if<ScriptError>(&parsed)) {
    if (error->line < 1 || error->message.empty()) __builtin_trap();
    return 0;
  }
  const auto& actions = std::get<std::vector<ScriptAction>>(parsed);
  for (std::size_t i = 1; i < actions.size(); ++i) {
    if (actions[i].t < actions[i - 1].t) __builtin_trap();
    if (actions[i].t == actions[i - 1].t && actions[i].line < actions[i - 1].line) __builtin_trap();
  }
  return 0;
}
