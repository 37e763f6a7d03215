#include "backends/sim/monitors.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace buzzmote::sim {

namespace {

// A whole number at the front of `s`, with its sign; `s` keeps the rest.
bool TakeInt(std::string_view& s, int& out, bool signedOk) {
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // std::from_chars accepts a leading '-' for int, so it is refused here when an unsigned number
  // is wanted. from_chars never accepts '+'.
  if (!signedOk && first != last && *first == '-') return false;
  auto r = std::from_chars(first, last, out);
  if (r.ec != std::errc{}) return false;
  s.remove_prefix(static_cast<std::size_t>(r.ptr - first));
  return true;
}

// Edges are half-open. Monitors at left 0 width 1920 and at left 1920 touch but do not overlap,
// since 1920 < 1920 is false.
bool Overlap(const platform::Rect& a, const platform::Rect& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

}  // namespace

std::optional<MonitorSpec> ParseMonitor(std::string_view s) {
  MonitorSpec m;
  platform::Rect& r = m.bounds;
  if (!TakeInt(s, r.width, false) || !s.starts_with('x')) return std::nullopt;
  s.remove_prefix(1);
  if (!TakeInt(s, r.height, false)) return std::nullopt;
  // Each origin needs its own sign. "+-1280" reads '+' then -1280 through a signed TakeInt.
  // "-1280" reads 1280 and negates it. "--1280" fails because the second minus is refused.
  for (int* origin : {&r.left, &r.top}) {
    if (s.empty() || (s[0] != '+' && s[0] != '-')) return std::nullopt;
    const bool minus = s[0] == '-';
    s.remove_prefix(1);
    if (!TakeInt(s, *origin, !minus)) return std::nullopt;
    if (minus) *origin = -*origin;
  }
  if (s.starts_with('@')) {
    s.remove_prefix(1);
    // The scale must use up the rest of the text, so "1.5x" fails. s is then cleared so the range
    // check sees nothing left over.
    auto p = std::from_chars(s.data(), s.data() + s.size(), m.scale);
    if (p.ec != std::errc{} || p.ptr != s.data() + s.size()) return std::nullopt;
    s = {};
  }
  // Without '@' the scale stays 1.0. Any other trailing text leaves s non-empty and fails here.
  const bool sane = s.empty() && r.width >= 1 && r.height >= 1 && r.width <= 16384 &&
                    r.height <= 16384 && std::abs(r.left) <= 32768 && std::abs(r.top) <= 32768 &&
                    m.scale >= 0.5 && m.scale <= 4;
  if (!sane) return std::nullopt;
  return m;
}

std::optional<std::string> LayoutError(std::span<const MonitorSpec> monitors) {
  if (monitors.empty()) return "a desktop needs at least one monitor";
  // Checks every pair once and reports the first overlapping pair, numbered from 1.
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    for (std::size_t j = i + 1; j < monitors.size(); ++j) {
      if (Overlap(monitors[i].bounds, monitors[j].bounds)) {
        return "monitors " + std::to_string(i + 1) + " and " + std::to_string(j + 1) + " overlap";
      }
    }
  }
  return std::nullopt;
}

platform::Rect DesktopBounds(std::span<const MonitorSpec> monitors) {
  if (monitors.empty()) return {};
  // Seeded from the first monitor rather than from zero, so a layout lying wholly at negative
  // coordinates is not stretched to the origin. For example, 1920x1080+0+0 and 1280x720-1280+0
  // give left -1280, width 3200 and height 1080.
  int left = monitors[0].bounds.left, top = monitors[0].bounds.top;
  int right = left + monitors[0].bounds.width, bottom = top + monitors[0].bounds.height;
  for (const MonitorSpec& m : monitors) {
    left = std::min(left, m.bounds.left);
    top = std::min(top, m.bounds.top);
    right = std::max(right, m.bounds.left + m.bounds.width);
    bottom = std::max(bottom, m.bounds.top + m.bounds.height);
  }
  return {left, top, right - left, bottom - top};
}

}  // namespace buzzmote::sim
