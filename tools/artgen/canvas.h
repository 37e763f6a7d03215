// An RGBA picture kept premultiplied in floating point while it is being drawn, and the
// anti-aliased fill that every drawing in artgen goes through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "geometry.h"

namespace artgen {

// Straight (not premultiplied) colour, each channel 0..1.
struct Color {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;
};

inline Color Rgb(int r, int g, int b, double a = 1.0) {
  return {r / 255.0, g / 255.0, b / 255.0, a};
}
inline Color Mix(Color p, Color q, double t) {
  return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
          p.a + (q.a - p.a) * t};
}
inline Color Scale(Color p, double k) {
  return {p.r * k, p.g * k, p.b * k, p.a};
}

struct Premul {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 0;
};

class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), px_(width * height) {}

  int width() const { return width_; }
  int height() const { return height_; }
  Premul& at(int x, int y) { return px_[y * width_ + x]; }
  const Premul& at(int x, int y) const { return px_[y * width_ + x]; }

  void Over(int x, int y, const Premul& s) {
    Premul& d = at(x, y);
    const double k = 1.0 - s.a;
    d = {s.r + d.r * k, s.g + d.g * k, s.b + d.b * k, s.a + d.a * k};
  }
  // Puts the whole of `top` over this canvas, pixel for pixel.
  void Composite(const Canvas& top, int dx = 0, int dy = 0);
  void Clear(Color c);

  // 8-bit straight RGBA, rows top to bottom; colour under alpha 0 is black.
  std::vector<std::uint8_t> ToRgba8() const;

 private:
  int width_;
  int height_;
  std::vector<Premul> px_;
};

// Pixel-space rectangle [x0, x1) x [y0, y1) to limit a fill to.
struct PixelBox {
  int x0, y0, x1, y1;
};

constexpr int kSubsamples = 4;  // per axis

// Fills the shape `sd` (signed distance in pixels at a screen point) with `paint` (straight
// colour at a screen point), anti-aliased by 4x4 subsamples whose own coverage comes from the
// distance, so edges are smooth even for hair-thin legs.
template <class Sdf, class Paint>
void Fill(Canvas& canvas, PixelBox box, Sdf sd, Paint paint) {
  box.x0 = std::max(box.x0, 0);
  box.y0 = std::max(box.y0, 0);
  box.x1 = std::min(box.x1, canvas.width());
  box.y1 = std::min(box.y1, canvas.height());
  constexpr double kStep = 1.0 / kSubsamples;
  constexpr double kWeight = 1.0 / (kSubsamples * kSubsamples);
  for (int y = box.y0; y < box.y1; ++y) {
    for (int x = box.x0; x < box.x1; ++x) {
      Premul acc;
      for (int j = 0; j < kSubsamples; ++j) {
        for (int i = 0; i < kSubsamples; ++i) {
          const Vec2 p{x + (i + 0.5) * kStep, y + (j + 0.5) * kStep};
          const double cover = std::clamp(0.5 - sd(p) * kSubsamples, 0.0, 1.0);
          if (cover <= 0) continue;
          const Color c = paint(p);
          const double a = c.a * cover * kWeight;
          acc.r += c.r * a;
          acc.g += c.g * a;
          acc.b += c.b * a;
          acc.a += a;
        }
      }
      if (acc.a > 0) canvas.Over(x, y, acc);
    }
  }
}

template <class Sdf, class Paint>
void Fill(Canvas& canvas, Sdf sd, Paint paint) {
  Fill(canvas, PixelBox{0, 0, canvas.width(), canvas.height()}, sd, paint);
}

// A canvas drawn on in the units of a picture's 1x size: shapes and paints are given at 1x
// and land `scale` times as large, drawn afresh at that size rather than enlarged. At scale 1
// every distance and point is passed through unchanged, to the last bit.
struct Pen {
  Canvas& canvas;
  double scale = 1;
};

template <class Sdf, class Paint>
void Fill(Pen& pen, Sdf sd, Paint paint) {
  const double s = pen.scale;
  Fill(
      pen.canvas, [&](Vec2 p) { return sd(p * (1.0 / s)) * s; },
      [&](Vec2 p) { return paint(p * (1.0 / s)); });
}

}  // namespace artgen
