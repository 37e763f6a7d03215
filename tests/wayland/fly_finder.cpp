// fly_finder SCREENSHOT.ppm [RRGGBB]: finds the flies in a screenshot (binary PPM, as
// `grim -t ppm` writes it) of a desktop whose background is one colour (RRGGBB; the
// commonest colour of the screenshot when not given). One line per patch of pixels that
// differ from the background:
//   fly X Y NAME CLEAR_X CLEAR_Y BODY_X BODY_Y
//       a whole fly: the program's sprite NAME, premultiplied and laid over the background,
//       matches every pixel of the 60 x 60 square at X, Y (so its clear pixels show the
//       background and its soft edges blend into it); CLEAR_* is the screen pixel of that
//       square farthest from any visible pixel of the sprite, BODY_* the opaque pixel
//       farthest from any pixel that is not
//   patch X0 Y0 X1 Y1
//       anything else (a fly cut by the screen's edge or lying on another, a square drawn
//       without alpha), inclusive bounds
// Exits 0 after reading a screenshot, 2 on a bad command line, 1 on a file it cannot read.
#include <cstdio>
#include <cstdlib>

#include "tests/wayland/fly_picture.h"

int main(int argc, char** argv) {
  using namespace buzzmote::testing;
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: fly_finder SCREENSHOT.ppm [RRGGBB]\n");
    return 2;
  }
  Picture picture;
  if (!ReadPpm(argv[1], picture)) {
    std::fprintf(stderr, "fly_finder: %s is not a binary PPM with 8-bit samples\n", argv[1]);
    return 1;
  }
  Rgb background = Commonest(picture);
  if (argc == 3) {
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(argv[2], &end, 16);
    if (*end != '\0' || end - argv[2] != 6) {
      std::fprintf(stderr, "fly_finder: %s is not a colour RRGGBB\n", argv[2]);
      return 2;
    }
    background = {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 255),
                  static_cast<int>(rgb & 255)};
  }
  for (const Sighting& s : FindFlies(picture, background)) {
    if (s.fly)
      std::printf("fly %d %d %s %d %d %d %d\n", s.x, s.y, s.name.c_str(), s.clearX, s.clearY,
                  s.bodyX, s.bodyY);
    else
      std::printf("patch %d %d %d %d\n", s.x0, s.y0, s.x1, s.y1);
  }
  return 0;
}
