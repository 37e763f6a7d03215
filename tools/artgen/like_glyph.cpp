#include "like_glyph.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace artgen {
namespace {

using Rgb8 = std::array<std::uint8_t, 3>;

const Color kHand = Rgb(26, 48, 112);
const Color kText = Rgb(36, 92, 206);
const Color kBorder = Rgb(118, 136, 164);

double Stroke(Vec2 p, Vec2 a, Vec2 b, double r) {
  return SegmentDistance(p, a, b) - r;
}

// The word "Like" as pen strokes, so it needs no font and looks the same everywhere.
double SdLike(Vec2 p) {
  constexpr double r = 0.95;
  double d = Stroke(p, {22.5, 6}, {22.5, 16.5}, r);
  d = std::min(d, Stroke(p, {22.5, 16.5}, {27.5, 16.5}, r));
  d = std::min(d, SdCircle(p - Vec2{30.5, 6.8}, 1.15));
  d = std::min(d, Stroke(p, {30.5, 10}, {30.5, 16.5}, r));
  d = std::min(d, Stroke(p, {34, 6}, {34, 16.5}, r));
  d = std::min(d, Stroke(p, {34.3, 13.6}, {38.2, 9.6}, r));
  d = std::min(d, Stroke(p, {35.6, 12.4}, {38.6, 16.5}, r));
  // "e": a ring open at the lower right, with its bar.
  const Vec2 c{43.2, 13.1};
  double ring = std::abs(Length(p - c) - 2.75) - r;
  if (p.x > c.x + 0.8 && p.y > c.y + 0.3 && p.y < c.y + 2.2) ring = std::max(ring, 0.6);
  d = std::min(d, ring);
  d = std::min(d, Stroke(p, {40.6, 13.1}, {45.6, 13.1}, r * 0.85));
  return d;
}

// A fist with the thumb up, and the cuff of a sleeve at its left.
double SdHand(Vec2 p) {
  double d = SdRoundBox(p - Vec2{12.5, 14.2}, {4.6, 4.6}, 1.8);
  d = std::min(d, Stroke(p, {11.2, 10.5}, {9.6, 4.2}, 1.7));
  d = std::min(d, SdRoundBox(p - Vec2{5.4, 14.6}, {1.6, 4.6}, 0.6));
  return d;
}

Canvas DrawGlyph(int scale) {
  Canvas canvas(kGlyphWidth * scale, kGlyphHeight * scale);
  Pen c{canvas, static_cast<double>(scale)};
  const Vec2 centre{kGlyphWidth / 2.0, kGlyphHeight / 2.0};
  const Vec2 half{kGlyphWidth / 2.0, kGlyphHeight / 2.0};
  // Everything but the corners is the box: the border colour first, then the pale face
  // inset by one pixel with rounded corners.
  canvas.Clear(kBorder);
  Fill(
      c,
      [&](Vec2 p) {
        return SdRoundBox(p - centre, {half.x - 1, half.y - 1}, 2.0);
      },
      [&](Vec2 p) {
        const double t = p.y / kGlyphHeight;
        return Mix(Rgb(234, 239, 246), Rgb(204, 214, 230), t);
      });
  Fill(c, SdHand, [&](Vec2) { return kHand; });
  // Knuckle creases in the fist.
  for (double y : {12.6, 15.0, 17.4}) {
    Fill(
        c,
        [&](Vec2 p) {
          return Stroke(p, {9.8, y}, {16.4, y}, 0.35);
        },
        [&](Vec2) { return Rgb(86, 112, 170); });
  }
  Fill(c, SdLike, [&](Vec2) { return kText; });
  return canvas;
}

struct ColorBox {
  std::vector<std::pair<Rgb8, int>> colors;  // distinct colours with their pixel counts
  int Range(int ch) const {
    int lo = 255, hi = 0;
    for (const auto& [c, n] : colors) {
      lo = std::min<int>(lo, c[ch]);
      hi = std::max<int>(hi, c[ch]);
    }
    return hi - lo;
  }
  Rgb8 Mean() const {
    long sum[3] = {0, 0, 0};
    long total = 0;
    for (const auto& [c, n] : colors) {
      for (int k = 0; k < 3; ++k)
        sum[k] += static_cast<long>(c[k]) * n;
      total += n;
    }
    Rgb8 m;
    for (int k = 0; k < 3; ++k)
      m[k] = static_cast<std::uint8_t>((sum[k] + total / 2) / total);
    return m;
  }
};

// Median cut into exactly `count` boxes: always split the box with the widest channel.
std::vector<ColorBox> MedianCut(const std::map<Rgb8, int>& histogram, std::size_t count) {
  if (histogram.size() < count) throw std::runtime_error("like glyph: too few colours to reduce");
  std::vector<ColorBox> boxes(1);
  for (const auto& entry : histogram)
    boxes[0].colors.push_back(entry);
  while (boxes.size() < count) {
    std::size_t pick = 0;
    int pick_ch = 0, pick_range = -1;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].colors.size() < 2) continue;
      for (int ch = 0; ch < 3; ++ch)
        if (boxes[i].Range(ch) > pick_range) {
          pick_range = boxes[i].Range(ch);
          pick = i;
          pick_ch = ch;
        }
    }
    auto& v = boxes[pick].colors;
    std::sort(v.begin(), v.end(), [&](const auto& a, const auto& b) {
      return a.first[pick_ch] != b.first[pick_ch] ? a.first[pick_ch] < b.first[pick_ch]
                                                  : a.first < b.first;
    });
    long total = 0;
    for (const auto& e : v)
      total += e.second;
    long run = 0;
    std::size_t cut = 1;
    for (; cut < v.size() - 1; ++cut) {
      run += v[cut - 1].second;
      if (run * 2 >= total) break;
    }
    ColorBox upper;
    upper.colors.assign(v.begin() + static_cast<long>(cut), v.end());
    v.resize(cut);
    boxes.push_back(std::move(upper));
  }
  return boxes;
}

}  // namespace

PaletteImage LikeGlyph(int scale) {
  const Image rgb = Image::From(DrawGlyph(scale));
  const int width = rgb.width, height = rgb.height;
  // A corner is the 1x corner pixel at the drawn size: a block of scale x scale pixels.
  auto is_corner = [&](int x, int y) {
    return (x < scale || x >= width - scale) && (y < scale || y >= height - scale);
  };
  std::map<Rgb8, int> histogram;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (is_corner(x, y)) continue;
      const std::uint8_t* p = rgb.at(x, y);
      ++histogram[{p[0], p[1], p[2]}];
    }
  const std::vector<ColorBox> boxes = MedianCut(histogram, kGlyphColors - 1);

  PaletteImage out{width, height, {}, {}};
  out.palette.push_back({255, 255, 255});  // index 0: the corners, drawn transparent
  std::map<Rgb8, std::uint8_t> index_of;
  for (const ColorBox& box : boxes) {
    const Rgb8 m = box.Mean();
    if (m == Rgb8{255, 255, 255} ||
        std::find(out.palette.begin(), out.palette.end(), m) != out.palette.end())
      throw std::runtime_error("like glyph: palette colours are not distinct");
    for (const auto& [c, n] : box.colors)
      index_of[c] = static_cast<std::uint8_t>(out.palette.size());
    out.palette.push_back(m);
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = rgb.at(x, y);
      out.index.push_back(is_corner(x, y) ? 0 : index_of.at({p[0], p[1], p[2]}));
    }
  return out;
}

Image ToImage(const PaletteImage& img) {
  Image out{img.width, img.height, {}};
  for (std::uint8_t i : img.index) {
    const auto& c = img.palette[i];
    out.rgba.insert(out.rgba.end(), {c[0], c[1], c[2], 255});
  }
  return out;
}

}  // namespace artgen
