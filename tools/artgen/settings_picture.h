// The settings window's picture (IMAGE1): a cartoon figure giving a thumbs-up with one hand
// and holding an open laptop flat on the other. The like button sits on the laptop's screen.
#pragma once

#include "image.h"

namespace artgen {

constexpr int kPictureWidth = 128;
constexpr int kPictureHeight = 175;
// The blank screen, inclusive pixel bounds: the window places the like button over it.
constexpr int kScreenLeft = 65, kScreenRight = 118, kScreenTop = 52, kScreenBottom = 90;

// At `scale` times the size (2: 256 x 350 for 192 dpi), drawn afresh, not enlarged.
Image SettingsPicture(int scale = 1);
// The same drawing as a canvas at any scale, to be laid into another picture.
Canvas DrawSettingsPicture(double scale);

}  // namespace artgen
