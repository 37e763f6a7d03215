// The settings window's picture (IMAGE1): a cartoon figure giving a thumbs-up with one hand
// and holding an open laptop flat on the other. The like button sits on the laptop's screen.
#pragma once

#include "image.h"

namespace artgen {

constexpr int kPictureWidth = 128;
constexpr int kPictureHeight = 175;
// The blank screen, inclusive pixel bounds: the window places the like button over it.
constexpr int kScreenLeft = 65, kScreenRight = 118, kScreenTop = 52, kScreenBottom = 90;

Image SettingsPicture();

}  // namespace artgen
