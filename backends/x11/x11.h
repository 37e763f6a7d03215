// The Linux desktop: what app/ needs to start the program on X11.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace buzzmote::x11 {

// The desktop of this process's X display, with its Qt application made.
// Null, after saying why on standard error, when there is no X display.
std::unique_ptr<platform::Platform> OpenDesktop(int argc, char** argv);

}  // namespace buzzmote::x11
