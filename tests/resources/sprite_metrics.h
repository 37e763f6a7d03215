// What the tests measure on a decoded sprite: how many pixels are opaque or partly
// transparent, where the visible pixels lie, where the body is and which way it points.
#pragma once

#include "png_decode.h"

namespace buzzmote::testing {

struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
  bool empty() const { return x1 < x0; }
  int width() const { return empty() ? 0 : x1 - x0 + 1; }
  int height() const { return empty() ? 0 : y1 - y0 + 1; }
  void Add(int x, int y);
};

struct SpriteMetrics {
  int opaque = 0;                 // alpha 255
  int partial = 0;                // alpha 1..254
  Box visible;                    // every pixel with alpha > 0
  double body_x = 0, body_y = 0;  // centre of the opaque pixels
  double head_x = 0, head_y = 0;  // centre of the eyes (opaque, clearly red over green)
  int eye_pixels = 0;
  // Direction of the body's long axis (principal axis of the opaque pixels) turned to point
  // at the eyes; degrees clockwise from straight up, 0..360.
  double bearing = 0;
};

SpriteMetrics Measure(const DecodedPng& img);

struct Difference {
  int pixels = 0;  // pixels whose RGBA differ in any byte
  Box where;
};

Difference Compare(const DecodedPng& a, const DecodedPng& b);

// The smallest angle between two bearings, 0..180.
double BearingError(double a, double b);

}  // namespace buzzmote::testing
