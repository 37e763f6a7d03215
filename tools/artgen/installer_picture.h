// The Windows installer's own picture, shown at the left of its welcome and finish pages
// (NSIS's MUI_WELCOMEFINISHPAGE_BITMAP): the settings window's figure on a pale wall with
// two flies crawling up it, opaque, 164 x 314 pixels as the pages lay it out at 96 dpi.
#pragma once

#include "image.h"

namespace artgen {

constexpr int kInstallerPictureWidth = 164;
constexpr int kInstallerPictureHeight = 314;

Image InstallerPicture();

}  // namespace artgen
