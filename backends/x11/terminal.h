// What a start says where it was typed: the answers to its command line on
// standard output and standard error, before (or without) any display.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace buzzmote::x11 {

// Standard output as it is; on standard error the text of an error comes
// after the program's name, and every text ends its last line.
void WriteOutput(platform::OutputStream stream, std::string_view text);
std::string UsageNotes();
// BUZZMOTE_VERBOSE set to anything but nothing or "0", as a launcher or the
// session's autostart can set it where no word can be added.
bool VerboseWanted();

}  // namespace buzzmote::x11
