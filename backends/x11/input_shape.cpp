/*
 * Turns a sprite's alpha into a one-byte-per-pixel input mask, then that mask into rectangles that
 * do not overlap, by merging each row's runs with the rectangles open from the row above.
 */
#include "backends/x11/input_shape.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace buzzmote::x11 {

std::vector<std::uint8_t> InputMask(const platform::LayeredImage& image,
                                    std::uint8_t constantAlpha) {
  // A negative size counts as 0, which gives an empty mask.
  const std::size_t n =
      std::size_t(std::max(0, image.size.width)) * std::size_t(std::max(0, image.size.height));
  std::vector<std::uint8_t> mask(n);
  // Without pixels the mask stays all zero, at full size.
  if (!image.bgra) return mask;
  for (std::size_t i = 0; i < n; ++i)
    mask[i] = TakesInput(image.bgra[i * 4 + 3], constantAlpha);
  return mask;
}

std::vector<platform::Rect> MaskRectangles(int width, int height,
                                           const std::vector<std::uint8_t>& mask) {
  std::vector<platform::Rect> done;
  // A mask shorter than the size yields no rectangles at all.
  if (width < 1 || height < 1 || mask.size() < std::size_t(width) * std::size_t(height))
    return done;
  // The rectangles that reach down to the row before, left to right.
  std::vector<platform::Rect> open, next;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = mask.data() + std::size_t(y) * std::size_t(width);
    next.clear();
    std::size_t o = 0;
    for (int x = 0; x < width;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width && row[x])
        ++x;
      // Runs and open rectangles both go left to right: one pass pairs them.
      while (o < open.size() && open[o].left < start)
        done.push_back(open[o++]);
      // Only a run with the same left and width grows: a rectangle {2,0,3,1}, then a run 2–5,
      // becomes {2,0,3,2}; a run 2–6 closes it and opens {2,2,4,1}.
      if (o < open.size() && open[o].left == start && open[o].width == x - start) {
        platform::Rect grown = open[o++];
        ++grown.height;
        next.push_back(grown);
      } else {
        next.push_back({start, y, x - start, 1});
      }
    }
    // Open rectangles no run of this row matched end here.
    done.insert(done.end(), open.begin() + static_cast<std::ptrdiff_t>(o), open.end());
    std::swap(open, next);
  }
  done.insert(done.end(), open.begin(), open.end());
  // Sorted by top, then left.
  std::sort(done.begin(), done.end(), [](const platform::Rect& a, const platform::Rect& b) {
    return std::pair(a.top, a.left) < std::pair(b.top, b.left);
  });
  return done;
}

}  // namespace buzzmote::x11
