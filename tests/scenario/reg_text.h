// The values of a .reg file as written by buzzmote-sim, by "key\name"; each
// value's text is what stands right of the '=' ("dword:00000005", "\"x\"").
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace buzzmote::scenario {

// Keys and names are given as stored; lookups should use RegLookup. Each
// key is also listed on its own, as "[path]".
std::map<std::string, std::string> ParseRegText(std::string_view text);

// The value named `name` (without regard to case) under the key ending in
// `keyTail`; "-" when there is none.
std::string RegLookup(const std::map<std::string, std::string>& values, std::string_view keyTail,
                      std::string_view name);

// Whether a key whose path ends in `keyTail` is in the file.
bool RegHasKey(const std::map<std::string, std::string>& values, std::string_view keyTail);

}  // namespace buzzmote::scenario
