// The program's entry, for every face of it: the desktop program and the
// simulated desktop both hand their platform over and return what comes back.
#pragma once

#include "platform/platform.h"

namespace buzzmote {

// Runs the program from start-up to its end and returns the exit code: 0
// when the message loop ends, 255 after the Exit item, 1 when start-up fails.
int RunBuzzmote(platform::Platform& os);

}  // namespace buzzmote
