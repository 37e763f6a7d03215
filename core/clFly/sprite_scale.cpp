/*
 * Resamples premultiplied BGRA sprites in two separable passes. Taps gives, for one axis, each
 * target position's source positions and tent weights; ResampleSprite applies the horizontal taps
 * into a float buffer of to.width by from.height, then the vertical ones into bytes, clamping
 * colour to alpha. SpriteSide gives the target side.
 */
#include "core/clFly/sprite_scale.h"

#include <algorithm>
#include <cmath>

namespace buzzmote::clFly {

namespace {

struct Tap {
  int at;
  float weight;
};

// For each target position along one axis, the source positions it reads
// and their weights (summing to 1).
std::vector<std::vector<Tap>> Taps(int from, int to) {
  // For 120 to 90, ratio and radius are both 1.333; target 0 centres at 0.167 and reads sources
  // -1, 0 and 1 with weights 0.125, 0.875 and 0.375 before normalising by their sum of 1.375.
  const double ratio = static_cast<double>(from) / to;
  const double radius = std::max(ratio, 1.0);
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
  for (int i = 0; i < to; ++i) {
    const double centre = (i + 0.5) * ratio - 0.5;
    // Positions at exactly the radius weigh 0, so first and last stop just inside it.
    const int first = static_cast<int>(std::floor(centre - radius)) + 1;
    const int last = static_cast<int>(std::ceil(centre + radius)) - 1;
    double sum = 0;
    auto& row = taps[static_cast<std::size_t>(i)];
    for (int s = first; s <= last; ++s) {
      const double w = 1.0 - std::abs(s - centre) / radius;
      if (w <= 0) continue;
      // A position off the edge is clamped to the edge pixel, so its weight adds to that pixel
      // instead of being lost.
      row.push_back({std::clamp(s, 0, from - 1), static_cast<float>(w)});
      sum += w;
    }
    for (Tap& t : row)
      t.weight = static_cast<float>(t.weight / sum);
  }
  return taps;
}

}  // namespace

int SpriteSide(double scale) {
  // Rounds to the nearest pixel: 1.25 gives 75.
  return static_cast<int>(std::lround(60 * scale));
}

std::vector<std::uint8_t> ResampleSprite(std::span<const std::uint8_t> bgra, platform::Size from,
                                         platform::Size to) {
  const auto across = Taps(from.width, to.width);
  const auto down = Taps(from.height, to.height);
  // Rows first, into floats, then columns.
  std::vector<float> rows(static_cast<std::size_t>(to.width) * from.height * 4);
  for (int y = 0; y < from.height; ++y) {
    for (int x = 0; x < to.width; ++x) {
      float acc[4] = {};
      for (const Tap& t : across[static_cast<std::size_t>(x)]) {
        const std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * from.width + t.at) * 4];
        for (int c = 0; c < 4; ++c)
          acc[c] += p[c] * t.weight;
      }
      float* q = &rows[(static_cast<std::size_t>(y) * to.width + x) * 4];
      std::copy(acc, acc + 4, q);
    }
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(to.width) * to.height * 4);
  for (int y = 0; y < to.height; ++y) {
    for (int x = 0; x < to.width; ++x) {
      float acc[4] = {};
      for (const Tap& t : down[static_cast<std::size_t>(y)]) {
        const float* p = &rows[(static_cast<std::size_t>(t.at) * to.width + x) * 4];
        for (int c = 0; c < 4; ++c)
          acc[c] += p[c] * t.weight;
      }
      std::uint8_t* q = &out[(static_cast<std::size_t>(y) * to.width + x) * 4];
      // Float sums can stray just outside 0 to 255, so alpha is rounded and clamped.
      const auto alpha = static_cast<std::uint8_t>(std::clamp(std::lround(acc[3]), 0L, 255L));
      q[3] = alpha;
      // A premultiplied colour never exceeds its alpha.
      for (int c = 0; c < 3; ++c)
        q[c] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[c]), 0L, long{alpha}));
    }
  }
  return out;
}

}  // namespace buzzmote::clFly
