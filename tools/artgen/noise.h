// Deterministic value noise for the textures: the same point gives the same value on every
// machine, so rebuilding the artwork gives the same bytes.
#pragma once

#include <cmath>
#include <cstdint>

#include "geometry.h"

namespace artgen {

inline std::uint32_t Hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  std::uint32_t h = seed * 0x9E3779B1u;
  h ^= static_cast<std::uint32_t>(x) * 0x85EBCA77u;
  h = (h << 13) | (h >> 19);
  h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// 0..1, one random value per lattice cell.
inline double CellNoise(Vec2 p, std::uint32_t seed) {
  return Hash(static_cast<std::int32_t>(std::floor(p.x)),
              static_cast<std::int32_t>(std::floor(p.y)), seed) /
         4294967295.0;
}

// 0..1, smoothly interpolated between lattice points.
inline double ValueNoise(Vec2 p, std::uint32_t seed) {
  const double fx = std::floor(p.x);
  const double fy = std::floor(p.y);
  const auto ix = static_cast<std::int32_t>(fx);
  const auto iy = static_cast<std::int32_t>(fy);
  const double tx = p.x - fx;
  const double ty = p.y - fy;
  const double sx = tx * tx * (3 - 2 * tx);
  const double sy = ty * ty * (3 - 2 * ty);
  auto v = [&](int dx, int dy) { return Hash(ix + dx, iy + dy, seed) / 4294967295.0; };
  const double top = v(0, 0) + (v(1, 0) - v(0, 0)) * sx;
  const double bottom = v(0, 1) + (v(1, 1) - v(0, 1)) * sx;
  return top + (bottom - top) * sy;
}

// Two octaves, 0..1.
inline double Fractal(Vec2 p, std::uint32_t seed) {
  return (ValueNoise(p, seed) * 2.0 + ValueNoise(p * 2.03, seed + 1)) / 3.0;
}

}  // namespace artgen
