// How well an icon reads on a panel: the share of its drawn pixels that stand 3:1 (the
// contrast ratio that WCAG asks of graphics) from a black and from a white panel, each pixel
// laid over the panel as the panel composites it. Header only: the Windows tests use it too.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace buzzmote::testing {

// WCAG relative luminance of an 8-bit sRGB colour.
inline double RelativeLuminance(double r8, double g8, double b8) {
  const auto linear = [](double c8) {
    const double c = c8 / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(r8) + 0.7152 * linear(g8) + 0.0722 * linear(b8);
}

inline double ContrastRatio(double l1, double l2) {
  return l1 > l2 ? (l1 + 0.05) / (l2 + 0.05) : (l2 + 0.05) / (l1 + 0.05);
}

struct PanelShares {
  int drawn = 0;        // pixels with alpha above 0
  double on_black = 0;  // share of them 3:1 from a black panel
  double on_white = 0;  // share of them 3:1 from a white panel
};

// `rgba` is straight (not premultiplied) 8-bit RGBA, as an icon file stores it.
inline PanelShares MeasurePanelContrast(std::span<const std::uint8_t> rgba) {
  PanelShares s;
  int black = 0, white = 0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const double a = rgba[i + 3] / 255.0;
    if (a == 0) continue;
    ++s.drawn;
    const auto over = [&](double panel) {
      return RelativeLuminance(rgba[i] * a + panel * (1 - a), rgba[i + 1] * a + panel * (1 - a),
                               rgba[i + 2] * a + panel * (1 - a));
    };
    black += ContrastRatio(over(0), 0.0) >= 3.0;
    white += ContrastRatio(over(255), 1.0) >= 3.0;
  }
  if (s.drawn > 0) {
    s.on_black = static_cast<double>(black) / s.drawn;
    s.on_white = static_cast<double>(white) / s.drawn;
  }
  return s;
}

}  // namespace buzzmote::testing
