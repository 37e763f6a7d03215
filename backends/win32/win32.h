// The Windows desktop: what app/ needs to start the program on Windows.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace buzzmote::win32 {

// The desktop of this process, its window classes registered and its
// hidden application window made.
std::unique_ptr<platform::Platform> StartDesktop();

}  // namespace buzzmote::win32
