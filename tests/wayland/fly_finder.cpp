// fly_finder SCREENSHOT.ppm [RRGGBB | BELOW.ppm] [--scale S]: finds the flies in a
// screenshot (binary PPM, as `grim -t ppm` writes it). What lies below the flies is one
// colour (RRGGBB; the commonest colour of the screenshot when not given), or BELOW.ppm, a
// screenshot of the same screen without the flies. S is the screen's scale (1 when not
// given): the program's sprites at that scale, 60 x S pixels a side, are looked for. One
// line per patch of pixels that differ from what is below:
//   fly X Y NAME CLEAR_X CLEAR_Y BODY_X BODY_Y
//       a whole fly: the program's sprite NAME, premultiplied and laid over what is below,
//       matches every pixel of its square at X, Y (so its clear pixels show what is below
//       and its soft edges blend into it); CLEAR_* is the screen pixel of that square
//       farthest from any visible pixel of the sprite, BODY_* the opaque pixel farthest
//       from any pixel that is not
//   patch X0 Y0 X1 Y1
//       anything else (a fly cut by the screen's edge or lying on another, a square drawn
//       without alpha, a fly drawn blurred), inclusive bounds
// Exits 0 after reading a screenshot, 2 on a bad command line, 1 on a file it cannot read.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/wayland/fly_picture.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: fly_finder SCREENSHOT.ppm [RRGGBB | BELOW.ppm] [--scale S]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace buzzmote::testing;
  std::string shot, below;
  double scale = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--scale") {
      if (++i == argc) return Usage();
      char* end = nullptr;
      scale = std::strtod(argv[i], &end);
      if (*end != '\0' || !(scale >= 0.5 && scale <= 4)) {
        std::fprintf(stderr, "fly_finder: %s is not a scale from 0.5 to 4\n", argv[i]);
        return 2;
      }
    } else if (shot.empty()) {
      shot = arg;
    } else if (below.empty()) {
      below = arg;
    } else {
      return Usage();
    }
  }
  if (shot.empty()) return Usage();
  Picture picture;
  if (!ReadPpm(shot, picture)) {
    std::fprintf(stderr, "fly_finder: %s is not a binary PPM with 8-bit samples\n", shot.c_str());
    return 1;
  }
  Rgb background = Commonest(picture);
  Picture belowPicture;
  const bool colour =
      below.size() == 6 && below.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if (colour) {
    const unsigned long rgb = std::strtoul(below.c_str(), nullptr, 16);
    background = {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 255),
                  static_cast<int>(rgb & 255)};
  } else if (!below.empty()) {
    if (!ReadPpm(below, belowPicture)) {
      std::fprintf(stderr, "fly_finder: %s is neither a colour RRGGBB nor a binary PPM\n",
                   below.c_str());
      return 1;
    }
    if (belowPicture.width != picture.width || belowPicture.height != picture.height) {
      std::fprintf(stderr, "fly_finder: %s is %dx%d, the screenshot %dx%d\n", below.c_str(),
                   belowPicture.width, belowPicture.height, picture.width, picture.height);
      return 1;
    }
  }
  const auto found = belowPicture.pixels.empty() ? FindFlies(picture, background, scale)
                                                 : FindFlies(picture, belowPicture, scale);
  for (const Sighting& s : found) {
    if (s.fly)
      std::printf("fly %d %d %s %d %d %d %d\n", s.x, s.y, s.name.c_str(), s.clearX, s.clearY,
                  s.bodyX, s.bodyY);
    else
      std::printf("patch %d %d %d %d\n", s.x0, s.y0, s.x1, s.y1);
  }
  return 0;
}
