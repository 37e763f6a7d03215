// The program's place among those started with the session: an XDG
// autostart desktop entry, standing in for the Run value of the desktops
// the program was made for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace buzzmote::x11 {

// One argument of an Exec key as the Desktop Entry Specification wants it:
// double-quoted with ", `, $ and \ escaped, % doubled, and then written as a
// string value (\ doubled again, control characters as \n, \t, \r). Empty
// when the text cannot be carried (not UTF-8, or a character the format has
// no escape for).
std::string ExecArgument(std::string_view program);
// The program back from an Exec value made by ExecArgument.
std::optional<std::string> ProgramFromExec(std::string_view value);

// The whole entry that starts `program` with no arguments.
std::string AutostartEntry(std::string_view program);
// The program an entry of ours starts, if the text is one.
std::optional<std::string> ProgramFromEntry(std::string_view text);

}  // namespace buzzmote::x11
