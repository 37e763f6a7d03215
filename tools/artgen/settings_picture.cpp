#include "settings_picture.h"

#include <array>
#include <cmath>

namespace artgen {
namespace {

const Color kInk = Rgb(46, 38, 40);
const Color kSkin = Rgb(247, 212, 178);
const Color kSkinShade = Rgb(226, 180, 146);
const Color kHair = Rgb(86, 56, 36);
const Color kShirt = Rgb(74, 138, 206);
const Color kShirtShade = Rgb(56, 112, 178);
const Color kTrousers = Rgb(58, 66, 88);
const Color kShoe = Rgb(52, 40, 34);
const Color kLaptop = Rgb(92, 98, 110);
const Color kLaptopEdge = Rgb(132, 138, 150);
const Color kScreen = Rgb(218, 221, 225);

// Every part is drawn with a dark outline, as a cartoon is.
template <class Sdf>
void Part(Pen& c, Sdf sd, Color fill, double line = 1.3) {
  Fill(
      c, [&](Vec2 p) { return sd(p) - line; }, [&](Vec2) { return kInk; });
  Fill(c, sd, [&](Vec2) { return fill; });
}

// A fill whose colour darkens towards the bottom right, for a little roundness.
template <class Sdf>
void ShadedPart(Pen& c, Sdf sd, Color light, Color dark, Vec2 from, Vec2 to) {
  const Vec2 axis = to - from;
  const double len2 = Dot(axis, axis);
  Part(c, sd, light);
  Fill(c, sd, [&](Vec2 p) {
    const double t = std::clamp(Dot(p - from, axis) / len2, 0.0, 1.0);
    Color k = dark;
    k.a = t * 0.9;
    return k;
  });
}

double Capsule(Vec2 p, Vec2 a, Vec2 b, double r) {
  return SegmentDistance(p, a, b) - r;
}

void DrawLegs(Pen& c) {
  for (double x : {33.0, 48.0}) {
    Part(
        c,
        [&](Vec2 p) {
          return SdRoundBox(p - Vec2{x, 134}, {6.5, 25}, 3);
        },
        kTrousers);
  }
  for (double x : {31.0, 50.0}) {
    const double dir = x < 40 ? -1 : 1;
    Part(
        c,
        [&](Vec2 p) {
          return SdEllipse(p - Vec2{x + dir * 3, 163}, {10, 5.5});
        },
        kShoe);
  }
}

void DrawTorso(Pen& c) {
  ShadedPart(c,
             [&](Vec2 p) {
               return SdRoundBox(p - Vec2{40.5, 84}, {17, 29}, 9);
             },
             kShirt, kShirtShade, {30, 60}, {56, 112});
  // Collar.
  Part(
      c,
      [&](Vec2 p) {
        const std::array<Vec2, 3> v{Vec2{33, 55}, Vec2{48, 55}, Vec2{40.5, 64}};
        return SdPolygon(p, v);
      },
      Rgb(250, 250, 250), 1.0);
}

// The raised arm: elbow out to the side, fist by the head, thumb up from the fist's top
// corner, fingers curled towards the viewer.
void DrawThumbsUpArm(Pen& c) {
  Part(
      c,
      [&](Vec2 p) {
        return Capsule(p, {27, 62}, {13, 82}, 5.5);
      },
      kShirt);
  Part(
      c,
      [&](Vec2 p) {
        return Capsule(p, {13, 82}, {13, 58}, 4.6);
      },
      kSkin);
  Part(
      c,
      [&](Vec2 p) {
        return Capsule(p, {17.5, 47}, {19.5, 36}, 3.3);
      },
      kSkin);
  Part(
      c,
      [&](Vec2 p) {
        return SdRoundBox(p - Vec2{13.5, 52}, {7.5, 6}, 3.2);
      },
      kSkin);
  Fill(
      c,
      [&](Vec2 p) {
        return SdEllipse(p - Vec2{19.4, 37.6}, {1.5, 1.9});
      },
      [&](Vec2) { return Rgb(252, 232, 214); });  // thumbnail
  for (double y : {49.5, 52.5, 55.5}) {
    Fill(
        c,
        [&](Vec2 p) {
          return Capsule(p, {7.5, y}, {15.5, y}, 0.5);
        },
        [&](Vec2) { return kInk; });
  }
}

// The other arm goes down and forward, the hand flat under the laptop.
void DrawCarryingArm(Pen& c) {
  Part(
      c,
      [&](Vec2 p) {
        return Capsule(p, {54, 62}, {60, 96}, 5.5);
      },
      kShirt);
  Part(
      c,
      [&](Vec2 p) {
        return Capsule(p, {60, 97}, {84, 104}, 4.6);
      },
      kSkin);
  Part(
      c,
      [&](Vec2 p) {
        return SdEllipse(p - Vec2{92, 104.5}, {11, 3.8});
      },
      kSkin);
}

void DrawHead(Pen& c) {
  Part(
      c,
      [&](Vec2 p) {
        return SdEllipse(p - Vec2{40.5, 52}, {4.5, 4});
      },
      kSkin);  // neck
  Part(
      c,
      [&](Vec2 p) {
        return SdEllipse(p - Vec2{40.5, 31}, {17, 18});
      },
      kSkin);
  Part(
      c,
      [&](Vec2 p) {
        return SdEllipse(p - Vec2{23.5, 33}, {3.2, 4.5});
      },
      kSkin, 1.0);  // ears
  Part(
      c,
      [&](Vec2 p) {
        return SdEllipse(p - Vec2{57.5, 33}, {3.2, 4.5});
      },
      kSkin, 1.0);
  // Hair: the top of the head, with a fringe swept to one side.
  Part(
      c,
      [&](Vec2 p) {
        const double cap = SdEllipse(p - Vec2{40.5, 24}, {18, 12.5});
        const double cut = p.y - (21 + 0.22 * (p.x - 40.5));
        return std::max(cap, cut);
      },
      kHair, 1.1);
  // Eyes, brows and a wide smile.
  for (double x : {33.5, 47.5}) {
    Fill(
        c,
        [&](Vec2 p) {
          return SdEllipse(p - Vec2{x, 32}, {1.9, 2.6});
        },
        [&](Vec2) { return kInk; });
    Fill(
        c,
        [&](Vec2 p) {
          return SdCircle(p - Vec2{x + 0.6, 31}, 0.7);
        },
        [&](Vec2) { return Rgb(255, 255, 255); });
    Fill(
        c,
        [&](Vec2 p) {
          return Capsule(p, {x - 2.5, 26.5}, {x + 2.5, 26}, 0.6);
        },
        [&](Vec2) { return kInk; });
  }
  Part(
      c,
      [&](Vec2 p) {
        const double mouth = SdEllipse(p - Vec2{40.5, 39}, {7, 5});
        return std::max(mouth, -(p.y - 39));
      },
      Rgb(196, 72, 76), 0.9);
  for (double x : {29.0, 52.0}) {
    Fill(
        c,
        [&](Vec2 p) {
          return SdEllipse(p - Vec2{x, 38}, {3, 2});
        },
        [&](Vec2) { return Rgb(240, 150, 140, 0.5); });
  }
}

void DrawLaptop(Pen& c) {
  // Lid standing up, with the screen as a plain panel in it.
  Part(
      c,
      [&](Vec2 p) {
        return SdRoundBox(p - Vec2{92, 71.5}, {31, 23.5}, 3);
      },
      kLaptop, 1.2);
  Fill(
      c,
      [&](Vec2 p) {
        return SdRoundBox(p - Vec2{92, 71.5}, {29.5, 22}, 2.2);
      },
      [&](Vec2 p) { return Mix(kLaptopEdge, kLaptop, std::clamp((p.y - 48) / 46, 0.0, 1.0)); });
  // Base lying flat, seen a little from above.
  Part(
      c,
      [&](Vec2 p) {
        const std::array<Vec2, 4> v{Vec2{61, 95}, Vec2{123, 95}, Vec2{127, 101}, Vec2{57, 101}};
        return SdPolygon(p, v);
      },
      kLaptopEdge, 1.1);
  Fill(
      c,
      [&](Vec2 p) {
        return Capsule(p, {66, 97.6}, {118, 97.6}, 0.5);
      },
      [&](Vec2) { return kLaptop; });
  // Fingertips curl round the front edge.
  for (double x : {86.0, 91.0, 96.0}) {
    Part(
        c,
        [&](Vec2 p) {
          return SdEllipse(p - Vec2{x, 101.5}, {2.4, 1.9});
        },
        kSkin, 0.9);
  }
  // The screen itself: one flat colour, hard-edged, so the button placed on it fits exactly.
  const auto edge = [&](int v) { return static_cast<int>(std::lround(v * c.scale)); };
  for (int y = edge(kScreenTop); y < edge(kScreenBottom + 1); ++y)
    for (int x = edge(kScreenLeft); x < edge(kScreenRight + 1); ++x)
      c.canvas.at(x, y) = {kScreen.r, kScreen.g, kScreen.b, 1.0};
}

}  // namespace

Canvas DrawSettingsPicture(double scale) {
  Canvas canvas(static_cast<int>(std::lround(kPictureWidth * scale)),
                static_cast<int>(std::lround(kPictureHeight * scale)));
  Pen c{canvas, scale};
  DrawLegs(c);
  DrawCarryingArm(c);
  DrawTorso(c);
  DrawThumbsUpArm(c);
  DrawHead(c);
  DrawLaptop(c);
  return canvas;
}

Image SettingsPicture(int scale) {
  return Image::From(DrawSettingsPicture(scale));
}

}  // namespace artgen
