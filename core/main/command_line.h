// The program's arguments, split from the one command line that the system
// hands over, the way the program has always split it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::main {

// Arguments are separated by runs of characters with codes of 32 or below
// that stand outside double quotes; quotes group characters and are dropped.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The program's arguments, program first, without "--verbose": a word that
// may stand anywhere and changes only what the program says.
std::vector<std::string> ProgramArgs(std::string_view line);

// Argument `index` of ProgramArgs (0 is the program itself); empty when
// there is none.
std::string ParamStr(std::string_view line, std::size_t index);

// Whether argument 1 is exactly "hide", byte for byte. Taken afresh at every
// call rather than stored, so start-up, the close query and the Exit item
// each decide for themselves.
bool StartedHidden(platform::Platform& os);

}  // namespace buzzmote::main
