// The Linux desktop: what app/ needs to start the program on X11.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace buzzmote::x11 {

// The command line and the terminal, which need no display: for the answers
// a start gives before anything else (--help, --version, a refused word).
std::unique_ptr<platform::Console> OpenConsole(int argc, char** argv);

// The desktop of this process's X display, with its Qt application made.
// Null, after saying why on standard error, when there is no X display.
// `verbose` (or BUZZMOTE_VERBOSE): say on standard error how the flies are
// shown; otherwise only warnings and errors are said.
std::unique_ptr<platform::Platform> OpenDesktop(int argc, char** argv, bool verbose = false);

}  // namespace buzzmote::x11
