#include "fly_model.h"

#include <algorithm>
#include <cmath>

#include "noise.h"

namespace artgen {
namespace {

struct Part {
  Vec2 c;
  Vec2 r;
};

// A housefly is short-headed and broad-shouldered: the thorax is nearly round and the
// abdomen a blunt oval; the wings at rest lie back over the abdomen in a narrow V.
constexpr Part kHead{{0, -8.7}, {4.1, 2.6}};
constexpr Part kThorax{{0, -3.0}, {4.3, 4.3}};
constexpr Part kAbdomen{{0, 4.5}, {4.6, 5.7}};
constexpr Part kEyes[2] = {{{2.45, -8.8}, {1.55, 1.95}}, {{-2.45, -8.8}, {1.55, 1.95}}};
constexpr Part kBodyParts[3] = {kHead, kThorax, kAbdomen};

constexpr Vec2 kWingBase{1.2, -2.8};
constexpr Vec2 kWingTip{5.4, 13.4};
constexpr double kWingHalfWidth = 2.75;

// Head, thorax, abdomen and wings are drawn this much larger than the numbers above say;
// the legs keep their own lengths.
constexpr double kBody = 1.14;

// Light from the upper right of the screen and from above; the shadow falls the other way.
constexpr double kBristles = 0.8;
constexpr double kGroundHair = 0.75;
constexpr double kBristleAlpha = 0.3;
constexpr double kLight[3] = {0.42, -0.50, 0.76};

double SdPart(Vec2 p, const Part& part) {
  return SdEllipse(p - part.c, part.r);
}

double SdBody(Vec2 screen_p) {
  const Vec2 p = screen_p * (1.0 / kBody);
  double d = SdPart(p, kHead);
  d = std::min(d, SdPart(p, kThorax));
  d = std::min(d, SdPart(p, kAbdomen));
  for (const Part& eye : kEyes)
    d = std::min(d, SdPart(p, eye));
  return d * kBody;
}

double Smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

struct Normal {
  double x, y, z;
};

// Normal of the rounded part under p, as if each part were half an ellipsoid.
Normal PartNormal(Vec2 p, const Part& part, double height) {
  const Vec2 q{(p.x - part.c.x) / part.r.x, (p.y - part.c.y) / part.r.y};
  const double z = std::sqrt(std::max(0.0, 1.0 - Dot(q, q)));
  Normal n{q.x / part.r.x, q.y / part.r.y, z / height};
  const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  return {n.x / len, n.y / len, n.z / len};
}

Color Lit(Color albedo, Normal n, const double light[3], double shine, double gloss) {
  const double diffuse = std::max(0.0, n.x * light[0] + n.y * light[1] + n.z * light[2]);
  double h[3] = {light[0], light[1], light[2] + 1.0};
  const double hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
  const double nh = std::max(0.0, (n.x * h[0] + n.y * h[1] + n.z * h[2]) / hl);
  const double spec = shine * std::pow(nh, gloss);
  const double k = 0.40 + 0.85 * diffuse;
  return {std::min(1.0, albedo.r * k + spec), std::min(1.0, albedo.g * k + spec),
          std::min(1.0, albedo.b * k + spec), 1.0};
}

Color BodyColor(Vec2 model_p, const double light[3]) {
  const Vec2 p = model_p * (1.0 / kBody);
  const double grain = 0.82 + 0.36 * CellNoise(p * 2.2, 7);
  for (const Part& eye : kEyes) {
    if (SdPart(p, eye) < 0) {
      const double facets = 0.9 + 0.2 * CellNoise(p * 3.0, 11);
      return Lit(Scale(Rgb(80, 22, 56), facets), PartNormal(p, eye, 0.6), light, 0.16, 30);
    }
  }
  // The part that p lies deepest in decides the texture and the shape of the highlight.
  int best = 0;
  double best_k = 1e9;
  for (int i = 0; i < 3; ++i) {
    const Part& part = kBodyParts[i];
    const Vec2 q{(p.x - part.c.x) / part.r.x, (p.y - part.c.y) / part.r.y};
    const double k = Dot(q, q);
    if (k < best_k) {
      best_k = k;
      best = i;
    }
  }
  const Part& part = kBodyParts[best];
  Color albedo;
  double shine = 0.22;
  if (best == 0) {
    // Head: dark, with the pale silvery face strip between the eyes.
    const double face = (1 - Smoothstep(0.5, 1.0, std::abs(p.x))) * Smoothstep(-9.0, -10.6, p.y);
    albedo = Mix(Rgb(44, 40, 38), Rgb(150, 142, 126), face * 0.7);
  } else if (best == 1) {
    // Thorax: grey with the four black stripes running along it.
    const double ax = std::abs(p.x);
    const double stripe = std::max(1 - Smoothstep(0.25, 0.6, std::abs(ax - 0.85)),
                                   1 - Smoothstep(0.3, 0.7, std::abs(ax - 2.55)));
    albedo = Mix(Rgb(66, 64, 60), Rgb(22, 21, 20), stripe * 0.8);
    shine = 0.18;
  } else {
    // Abdomen: near black, tessellated with faint paler patches and a dark midline.
    const double patch = Fractal({p.x * 0.9 + 3, p.y * 0.9}, 23);
    const double midline = 1 - Smoothstep(0.3, 0.9, std::abs(p.x));
    albedo = Mix(Rgb(34, 31, 28), Rgb(78, 70, 58), Smoothstep(0.45, 0.75, patch));
    albedo = Mix(albedo, Rgb(12, 11, 10), midline * 0.45);
    const double seam = std::fmod(p.y - part.c.y + 20.0, 2.6);
    albedo = Mix(albedo, Rgb(10, 10, 10), (1 - Smoothstep(0.0, 0.45, seam)) * 0.6);
    shine = 0.26;
  }
  albedo = Scale(albedo, grain);
  return Lit(albedo, PartNormal(p, part, best == 2 ? 0.7 : 0.8), light, shine, 18);
}

// Position of p in a wing's own frame: along from base to tip, across away from the body.
struct WingPoint {
  double along;   // 0 at the base, 1 at the tip
  double across;  // -1..1 across the widest part, positive on the outer (leading) edge
  double sd;      // signed distance in model units
};

WingPoint InWing(Vec2 model_p, double side) {
  const Vec2 p = model_p * (1.0 / kBody);
  const Vec2 base{kWingBase.x * side, kWingBase.y};
  const Vec2 tip{kWingTip.x * side, kWingTip.y};
  const Vec2 axis = tip - base;
  const double len = Length(axis);
  const Vec2 a = axis * (1.0 / len);
  const Vec2 n{-a.y * side, a.x * side};
  const Vec2 d = p - base;
  const double u = Dot(d, a);
  const double v = -Dot(d, n);
  // Narrow at the root, broadest two thirds of the way out, round at the tip.
  const double narrow = 1.0 + 1.6 * (1 - Smoothstep(0.0, 0.55 * len, u));
  const double sd = SdEllipse({v * narrow, u - len * 0.5}, {kWingHalfWidth, len * 0.5}) / narrow;
  return {u / len, v / kWingHalfWidth * narrow, sd * kBody};
}

Color WingColor(Vec2 p, double side) {
  const WingPoint w = InWing(p, side);
  Color c = Rgb(192, 182, 162, 0.30);
  // Veins fan out from the root; the leading edge is a thicker vein.
  const double veins[4] = {-0.55, -0.12, 0.28, 0.62};
  double vein = 0;
  for (double at : veins) {
    const double spread = at * Smoothstep(0.0, 0.6, w.along);
    vein = std::max(vein, 1 - Smoothstep(0.06, 0.16, std::abs(w.across - spread)));
  }
  vein *= 1 - Smoothstep(0.75, 0.95, w.along);
  const double edge = Smoothstep(0.72, 0.98, std::abs(w.across)) * (w.across > 0 ? 1.0 : 0.5);
  const double root = 1 - Smoothstep(0.0, 0.25, w.along);
  c = Mix(c, Rgb(92, 84, 74, 0.62), std::max({vein * 0.8, edge * 0.7, root * 0.6}));
  const double sheen = 0.92 + 0.16 * ValueNoise(p * 1.3, side > 0 ? 31 : 37);
  return {std::min(1.0, c.r * sheen), std::min(1.0, c.g * sheen), std::min(1.0, c.b * sheen), c.a};
}

constexpr double kLegRadius[3][2] = {{0.55, 0.48}, {0.46, 0.40}, {0.36, 0.30}};
const Color kLegColor[3] = {Rgb(96, 92, 88, 0.9), Rgb(84, 81, 78, 0.9), Rgb(60, 58, 56, 0.9)};

struct LegHit {
  int leg = 0;
  int segment = 0;
};

// Nearest leg segment to p among the legs that `use` accepts; `hair` widens every leg by
// its fringe of bristles.
template <class Use>
double SdLegs(Vec2 p, const LegSet& legs, double width, Use use, LegHit* hit = nullptr,
              double hair = 0) {
  double best = 1e9;
  for (int i = 0; i < 6; ++i) {
    const Leg& leg = legs[i];
    if (!use(leg)) continue;
    // Raised front legs are seen nearer and edge-on, and a housefly's are the hairiest.
    const double w = leg.lifted ? width * 1.3 : width;
    for (int s = 0; s < 3; ++s) {
      const double d = SdTaperedCapsule(p, leg.joints[s], leg.joints[s + 1], kLegRadius[s][0] * w,
                                        kLegRadius[s][1] * w) -
                       (leg.lifted && s > 0 ? hair : hair * kGroundHair);
      if (d < best) {
        best = d;
        if (hit) *hit = {i, s};
      }
    }
  }
  return best;
}

// A leg from its root: each segment at its own angle from straight ahead (degrees, towards
// the fly's side), all turned by `swing`; `reach` scales the segment lengths.
Leg MakeLeg(double side, Vec2 root, const double len[3], const double angle[3], double swing,
            double reach) {
  Leg leg;
  leg.joints[0] = {root.x * side * kBody, root.y * kBody};
  for (int s = 0; s < 3; ++s) {
    const Rotation r = Rotation::Degrees(angle[s] + swing);
    const Vec2 dir{r.s * side, -r.c};
    leg.joints[s + 1] = leg.joints[s] + dir * (len[s] * reach);
  }
  return leg;
}

struct LegShape {
  Vec2 root;
  double len[3];
  double angle[3];
};

// Walking legs at rest: front pair reaching forward, middle pair sideways, hind pair back.
constexpr LegShape kWalkShape[3] = {
    {{1.6, -5.2}, {4.4, 4.6, 3.0}, {62, 42, 30}},
    {{2.3, -3.0}, {5.0, 4.8, 3.0}, {92, 106, 116}},
    {{2.0, -0.8}, {5.6, 5.4, 3.4}, {130, 150, 160}},
};

// Standing to groom: middle legs braced forward, hind legs wide; the front legs are lifted
// and crossed in front of the head.
constexpr LegShape kStandShape[3] = {
    {{1.6, -5.2}, {5.8, 5.0, 3.4}, {12, -24, -50}},
    {{2.3, -3.0}, {5.4, 5.0, 3.0}, {76, 94, 104}},
    {{2.0, -0.8}, {6.0, 5.6, 3.4}, {136, 160, 170}},
};

void BlurAlpha(std::vector<double>& a, int w, int h) {
  static constexpr double kKernel[5] = {1 / 16.0, 4 / 16.0, 6 / 16.0, 4 / 16.0, 1 / 16.0};
  std::vector<double> tmp(a.size(), 0.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double s = 0;
      for (int k = -2; k <= 2; ++k) {
        const int xx = x + k;
        if (xx >= 0 && xx < w) s += a[y * w + xx] * kKernel[k + 2];
      }
      tmp[y * w + x] = s;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double s = 0;
      for (int k = -2; k <= 2; ++k) {
        const int yy = y + k;
        if (yy >= 0 && yy < h) s += tmp[yy * w + x] * kKernel[k + 2];
      }
      a[y * w + x] = s;
    }
}

}  // namespace

Vec2 BodyCentre() {
  // The centre of the area inside the body outline, found once by sampling finely.
  static const Vec2 centre = [] {
    double sx = 0, sy = 0, n = 0;
    for (double y = -14; y <= 14; y += 0.05)
      for (double x = -8; x <= 8; x += 0.05)
        if (SdBody({x, y}) < 0) {
          sx += x;
          sy += y;
          n += 1;
        }
    return Vec2{sx / n, sy / n};
  }();
  return centre;
}

LegSet WalkingLegs(int phase) {
  LegSet legs;
  for (int i = 0; i < 6; ++i) {
    const double side = i < 3 ? 1.0 : -1.0;
    const int pair = i % 3;
    // Tripod gait: right front, left middle and right hind step together.
    const bool first_tripod = (pair == 1) == (side < 0);
    const double t = 2 * 3.14159265358979323846 * (phase / 6.0 + (first_tripod ? 0.0 : 0.5));
    const double swing = -17.0 * std::cos(t);
    const double reach = 1.0 - 0.12 * std::max(0.0, std::sin(t));
    const LegShape& s = kWalkShape[pair];
    legs[i] = MakeLeg(side, s.root, s.len, s.angle, swing, reach);
  }
  return legs;
}

LegSet GroomingLegs(int rub) {
  LegSet legs;
  const double t = 2 * 3.14159265358979323846 * rub / 5.0;
  for (int i = 0; i < 6; ++i) {
    const double side = i < 3 ? 1.0 : -1.0;
    const int pair = i % 3;
    const LegShape& s = kStandShape[pair];
    if (pair != 0) {
      legs[i] = MakeLeg(side, s.root, s.len, s.angle, 0.0, 1.0);
      continue;
    }
    // The two front legs saw against each other in front of the face: as the pair slides
    // to one side, one leg reaches forward while the other draws back.
    const double phase = t + (side > 0 ? 0.0 : 3.14159265358979323846);
    const double sway = 0.9 * std::sin(t);
    legs[i].joints = {
        Vec2{s.root.x * side * kBody, s.root.y * kBody},
        Vec2{side * 3.3 + sway, -11.3 - 1.1 * std::cos(phase)},
        Vec2{side * 0.6 + 2.0 * sway, -15.0 - 1.7 * std::cos(phase)},
        Vec2{-side * 2.0 + 2.8 * sway, -16.5 - 1.5 * std::cos(phase + 0.7)},
    };
    legs[i].lifted = true;
  }
  return legs;
}

void DrawFly(Canvas& canvas, const FlyPlacement& at, const LegSet& legs) {
  const Rotation turn = Rotation::Degrees(at.bearing);
  const Vec2 centre = BodyCentre();
  const double inv = 1.0 / at.scale;
  auto model = [&](Vec2 screen) { return turn.Invert(screen - at.body_centre) * inv + centre; };
  double light[3] = {kLight[0], kLight[1], kLight[2]};
  {
    const Vec2 l = turn.Invert({kLight[0], kLight[1]});
    light[0] = l.x;
    light[1] = l.y;
  }
  const int reach = static_cast<int>(std::ceil(21 * at.scale)) + 2;
  const PixelBox box{static_cast<int>(at.body_centre.x) - reach,
                     static_cast<int>(at.body_centre.y) - reach,
                     static_cast<int>(at.body_centre.x) + reach + 1,
                     static_cast<int>(at.body_centre.y) + reach + 1};

  // Leg segments are shiny tubes: one lying across the light catches more of it than one
  // pointing at it. The bristles show as a faint fringe.
  auto leg_paint = [&](auto use) {
    return [&, use](Vec2 s) {
      LegHit hit;
      const double d = SdLegs(model(s), legs, at.leg_width, use, &hit);
      const Leg& leg = legs[hit.leg];
      Vec2 dir = leg.joints[hit.segment + 1] - leg.joints[hit.segment];
      dir = dir * (1.0 / std::max(1e-9, Length(dir)));
      const double across = 1.0 - std::abs(dir.x * light[0] + dir.y * light[1]) /
                                      std::max(1e-9, std::hypot(light[0], light[1]));
      Color c = Scale(kLegColor[hit.segment], (0.8 + 0.45 * across) * at.leg_tone);
      if (d > 0) c.a = kBristleAlpha;
      return c;
    };
  };
  auto leg_sd = [&](auto use) {
    return [&, use](Vec2 s) {
      return SdLegs(model(s), legs, at.leg_width, use, nullptr, kBristles) * at.scale;
    };
  };
  auto grounded = [](const Leg& l) { return !l.lifted; };
  auto lifted = [](const Leg& l) { return l.lifted; };

  Canvas figure(canvas.width(), canvas.height());
  Fill(figure, box, leg_sd(grounded), leg_paint(grounded));
  Fill(
      figure, box, [&](Vec2 s) { return SdBody(model(s)) * at.scale; },
      [&](Vec2 s) { return BodyColor(model(s), light); });
  for (double side : {-1.0, 1.0}) {
    Fill(
        figure, box, [&](Vec2 s) { return InWing(model(s), side).sd * at.scale; },
        [&](Vec2 s) { return WingColor(model(s), side); });
  }

  Canvas raised(canvas.width(), canvas.height());
  Fill(raised, box, leg_sd(lifted), leg_paint(lifted));

  // The shadow is the figure's own outline, moved away from the light and softened.
  const int w = canvas.width();
  const int h = canvas.height();
  // Lifted legs are off the ground: their shadow is too faint and spread to show.
  const int dx = static_cast<int>(std::lround(at.shadow_offset.x));
  const int dy = static_cast<int>(std::lround(at.shadow_offset.y));
  std::vector<double> shade(static_cast<std::size_t>(w) * h, 0.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = x - dx;
      const int sy = y - dy;
      if (sx >= 0 && sy >= 0 && sx < w && sy < h) shade[y * w + x] = figure.at(sx, sy).a;
    }
  for (int pass = 0; pass < at.shadow_blur; ++pass)
    BlurAlpha(shade, w, h);
  Canvas shadow(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double a = shade[y * w + x] * at.shadow_alpha;
      if (a * 255 >= 2.0) shadow.at(x, y) = {0, 0, 0, a};
    }

  canvas.Composite(shadow);
  canvas.Composite(raised);
  canvas.Composite(figure);
}

}  // namespace artgen
