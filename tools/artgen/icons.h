// The program's icon (MAINICON, 48 and 16 pixels) and the settings window's own 16-pixel
// icon (FORMICON, also the tray icon), drawn from the sprites' fly model.
#pragma once

#include "image.h"

namespace artgen {

Image MainIcon(int size);  // 48 or 16: the direction-1 fly, head up and a little left
Image FormIcon();          // 16: the fly lying diagonally

}  // namespace artgen
