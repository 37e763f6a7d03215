// Facts about this process and this user that the program asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace buzzmote::x11 {

// One command line whose splitting (runs of characters up to the blank
// outside double quotes separate; quotes group and are dropped) gives back
// `args`, each in its place. The splitting can never yield a double quote,
// so quotes inside an argument are left out, as the program has always read
// them; an argument of nothing but quotes comes back empty.
std::string CommandLineFromArgs(std::span<const std::string> args);

std::string ModuleFileName();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config, where ~ is
// $HOME when that is absolute, else the account's home; none when neither is.
std::optional<std::string> ConfigHome();
std::uint32_t TickCount();
std::uint64_t PerformanceCounter();

}  // namespace buzzmote::x11
