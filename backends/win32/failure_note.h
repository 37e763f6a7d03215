// A failure told while the program ended (a save refused at log-off, say),
// kept in a small file under the user's local application data until the
// next start tells it: at log-off nobody can answer a box, and a program
// without a console has no standard error anyone reads.
#pragma once

#include <string>
#include <string_view>

namespace buzzmote::win32 {

// Adds the text to the note; a failure to keep it is not told anywhere.
void KeepFailureNote(std::string_view text);
// The note's text, and the note is gone; empty when there is none.
std::string TakeFailureNote();

}  // namespace buzzmote::win32
