/*
 * Measures decoded sprites and compares them. Measure runs two passes over the pixels: the first
 * counts pixels and sums positions for the body and eye centres, and the second builds the spread
 * of opaque pixels around the body centre. The second pass gives the long axis, which is then
 * turned to point at the eyes.
 */
#include "sprite_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace buzzmote::testing {

void Box::Add(int x, int y) {
  // An empty box is marked by x1 < x0, so the first point sets both corners.
  if (empty()) {
    x0 = x1 = x;
    y0 = y1 = y;
    return;
  }
  x0 = std::min(x0, x);
  x1 = std::max(x1, x);
  y0 = std::min(y0, y);
  y1 = std::max(y1, y);
}

SpriteMetrics Measure(const DecodedPng& img) {
  SpriteMetrics m;
  double sx = 0, sy = 0, ex = 0, ey = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t* p = img.at(x, y);
      if (p[3] == 0) continue;
      m.visible.Add(x, y);
      if (p[3] < 255) {
        ++m.partial;
        continue;
      }
      ++m.opaque;
      sx += x;
      sy += y;
      // Eye pixels are opaque pixels whose red beats green by more than 24 and exceeds 50.
      if (p[0] > p[1] + 24 && p[0] > 50) {
        ++m.eye_pixels;
        ex += x;
        ey += y;
      }
    }
  // With no opaque pixels every centre and the bearing stay 0.
  if (m.opaque == 0) return m;
  m.body_x = sx / m.opaque;
  m.body_y = sy / m.opaque;
  if (m.eye_pixels > 0) {
    m.head_x = ex / m.eye_pixels;
    m.head_y = ey / m.eye_pixels;
  }
  double cxx = 0, cyy = 0, cxy = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      if (img.at(x, y)[3] != 255) continue;
      const double dx = x - m.body_x;
      const double dy = y - m.body_y;
      cxx += dx * dx;
      cyy += dy * dy;
      cxy += dx * dy;
    }
  // The principal-axis angle of the opaque pixels' covariance, measured in image coordinates where
  // y grows downward.
  const double theta = 0.5 * std::atan2(2 * cxy, cxx - cyy);  // angle of the major axis
  double ax = std::cos(theta);
  double ay = std::sin(theta);
  // With no eye pixels the head stays at 0,0, so the axis is turned toward the top-left corner.
  if (ax * (m.head_x - m.body_x) + ay * (m.head_y - m.body_y) < 0) {
    ax = -ax;
    ay = -ay;
  }
  // Up (0,-1) gives 0 and right (1,0) gives 90, which is clockwise from straight up.
  const double deg = std::atan2(ax, -ay) * 180.0 / 3.14159265358979323846;
  m.bearing = deg < 0 ? deg + 360.0 : deg;
  return m;
}

Difference Compare(const DecodedPng& a, const DecodedPng& b) {
  Difference d;
  if (a.width != b.width || a.height != b.height) {
    // -1 marks images of different sizes, where no pixels are compared.
    d.pixels = -1;
    return d;
  }
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (std::memcmp(a.at(x, y), b.at(x, y), 4) != 0) {
        ++d.pixels;
        d.where.Add(x, y);
      }
  return d;
}

double BearingError(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 360.0);
  // Bearings 350 and 10 differ by 340, which folds to 20.
  return d > 180 ? 360 - d : d;
}

}  // namespace buzzmote::testing
