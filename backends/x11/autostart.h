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

// The program that a Run value starts: the value is the program's path,
// written in double quotes when the path holds a blank. Empty when the value
// is not one path alone.
std::string ProgramFromRunCommand(std::string_view command);

// The whole entry that starts the program of the Run value `command` with no
// arguments, named once; empty when the format cannot carry it.
std::string AutostartEntry(std::string_view command);
// The program an entry of ours starts, if the text is one.
std::optional<std::string> ProgramFromEntry(std::string_view text);

}  // namespace buzzmote::x11
