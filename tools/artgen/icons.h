// The program's icon (MAINICON; the launcher's icons at every size of kLauncherIconSizes)
// and the settings window's own icon (FORMICON, also the tray icon), drawn from the sprites'
// fly model; up to 32 pixels with a grey rim, so that they read on dark and light panels. Both .ico
// files hold every size of kWindowsIconSizes, so that Windows never has to scale a 16-pixel picture
// up at 125 to 200 percent or in Alt+Tab.
#pragma once

#include "image.h"

namespace artgen {

// The sizes of the launcher's icon that a desktop's icon theme looks for.
inline constexpr int kLauncherIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The sizes Windows asks an icon file for: the small and large icon at 100, 125, 150, 175
// and 200 percent, and the Explorer views' 256.
inline constexpr int kWindowsIconSizes[] = {16, 20, 24, 28, 32, 40, 48, 64, 256};

Image MainIcon(int size);  // the direction-1 fly, head up and a little left
Image FormIcon(int size);  // the fly lying diagonally

}  // namespace artgen
