#include "installer_picture.h"

#include "fly_model.h"
#include "settings_picture.h"
#include "sprite_set.h"

namespace artgen {

Image InstallerPicture() {
  Canvas c(kInstallerPictureWidth, kInstallerPictureHeight);
  // A wall lit from above, and a floor for the figure to stand on.
  Fill(
      c, [](Vec2) { return -1.0; },
      [](Vec2 p) {
        const double t = p.y / kInstallerPictureHeight;
        return p.y < 286 ? Mix(Rgb(236, 241, 246), Rgb(204, 216, 230), t)
                         : Mix(Rgb(188, 176, 160), Rgb(164, 150, 134), (p.y - 286) / 28);
      });
  const Canvas figure = DrawSettingsPicture(1.0);
  c.Composite(figure, 18, 120);
  // Two flies on the wall, heading up and across, as the program's own sprites are drawn.
  struct Placed {
    Vec2 at;
    int direction;
    int phase;
  };
  for (const Placed& fly : {Placed{{104, 44}, 2, 0}, Placed{{44, 92}, 8, 3}}) {
    FlyPlacement at;
    at.body_centre = fly.at;
    at.bearing = DirectionBearing(fly.direction);
    at.scale = 1.15;
    at.shadow_offset = {-4, 3};
    DrawFly(c, at, WalkingLegs(fly.phase));
  }
  return Image::From(c);
}

}  // namespace artgen
