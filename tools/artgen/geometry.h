// Small 2-D vector maths and signed distance functions for the artwork.
// Distances are negative inside a shape and measured in the shape's own units.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>

namespace artgen {

struct Vec2 {
  double x = 0;
  double y = 0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) {
  return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
  return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(Vec2 a, double s) {
  return {a.x * s, a.y * s};
}
inline double Dot(Vec2 a, Vec2 b) {
  return a.x * b.x + a.y * b.y;
}
inline double Length(Vec2 a) {
  return std::sqrt(Dot(a, a));
}
inline Vec2 Lerp(Vec2 a, Vec2 b, double t) {
  return a + (b - a) * t;
}

// A rotation by a fixed angle; the sine and cosine are computed once.
struct Rotation {
  double c = 1;
  double s = 0;
  static Rotation Degrees(double deg) {
    const double rad = deg * 3.14159265358979323846 / 180.0;
    return {std::cos(rad), std::sin(rad)};
  }
  // Screen y points down, so a positive angle turns clockwise on screen.
  Vec2 Apply(Vec2 p) const { return {p.x * c - p.y * s, p.x * s + p.y * c}; }
  Vec2 Invert(Vec2 p) const { return {p.x * c + p.y * s, -p.x * s + p.y * c}; }
};

// Ellipse with semi-axes r centred at the origin (a close approximation near the edge,
// which is all the anti-aliasing needs).
inline double SdEllipse(Vec2 p, Vec2 r) {
  const double k0 = std::sqrt((p.x * p.x) / (r.x * r.x) + (p.y * p.y) / (r.y * r.y));
  const double k1 =
      std::sqrt((p.x * p.x) / (r.x * r.x * r.x * r.x) + (p.y * p.y) / (r.y * r.y * r.y * r.y));
  if (k1 == 0) return -std::min(r.x, r.y);
  return k0 * (k0 - 1.0) / k1;
}

inline double SdCircle(Vec2 p, double r) {
  return Length(p) - r;
}

// Distance to the segment a-b, and where along it the nearest point lies (0..1).
inline double SegmentDistance(Vec2 p, Vec2 a, Vec2 b, double* t_out = nullptr) {
  const Vec2 pa = p - a;
  const Vec2 ba = b - a;
  const double len2 = Dot(ba, ba);
  const double t = len2 > 0 ? std::clamp(Dot(pa, ba) / len2, 0.0, 1.0) : 0.0;
  if (t_out) *t_out = t;
  return Length(pa - ba * t);
}

// A segment with round ends whose radius goes from ra at a to rb at b.
inline double SdTaperedCapsule(Vec2 p, Vec2 a, Vec2 b, double ra, double rb) {
  double t = 0;
  const double d = SegmentDistance(p, a, b, &t);
  return d - (ra + (rb - ra) * t);
}

// Box of half-size h centred at the origin, corners rounded with radius r.
inline double SdRoundBox(Vec2 p, Vec2 h, double r) {
  const Vec2 q{std::abs(p.x) - h.x + r, std::abs(p.y) - h.y + r};
  const Vec2 outside{std::max(q.x, 0.0), std::max(q.y, 0.0)};
  return Length(outside) + std::min(std::max(q.x, q.y), 0.0) - r;
}

// Any simple polygon, convex or not.
inline double SdPolygon(Vec2 p, std::span<const Vec2> v) {
  double d = Dot(p - v[0], p - v[0]);
  double s = 1.0;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const Vec2 e = v[j] - v[i];
    const Vec2 w = p - v[i];
    const Vec2 b = w - e * std::clamp(Dot(w, e) / Dot(e, e), 0.0, 1.0);
    d = std::min(d, Dot(b, b));
    const bool c1 = p.y >= v[i].y;
    const bool c2 = p.y < v[j].y;
    const bool c3 = e.x * w.y > e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

}  // namespace artgen
