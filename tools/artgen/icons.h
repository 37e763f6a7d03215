// The program's icon (MAINICON, 48 and 16 pixels; the launcher's icons at every size of
// kLauncherIconSizes) and the settings window's own 16-pixel icon (FORMICON, also the tray
// icon), drawn from the sprites' fly model.
#pragma once

#include "image.h"

namespace artgen {

// The sizes of the launcher's icon that a desktop's icon theme looks for.
inline constexpr int kLauncherIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

Image MainIcon(int size);  // the direction-1 fly, head up and a little left
Image FormIcon();          // 16: the fly lying diagonally

}  // namespace artgen
