// One line of a buzzmote-sim trace: a flat JSON object, its values kept as
// text (strings decoded, numbers and literals as written).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace buzzmote::scenario {

using TraceEvent = std::map<std::string, std::string>;

// nullopt when the line is not a flat JSON object.
std::optional<TraceEvent> ParseTraceLine(std::string_view line);

}  // namespace buzzmote::scenario
