// The pseudo-random generator behind Random(n): PCG32, with unbiased draws.
#pragma once

#include <cstdint>

namespace buzzmote {

class RandomGenerator {
 public:
  // Any seed will do: nearby seeds are spread apart first, so flies seeded a
  // few counter ticks apart do not walk in step.
  void Seed(std::uint64_t seed);
  // Uniform over 0..n-1; 0 for n of 0.
  std::uint32_t Next(std::uint32_t n);

 private:
  std::uint32_t NextWord();

  std::uint64_t state_ = 0x853c49e6748fea9bULL;
  std::uint64_t inc_ = 0xda3e39cb94b95bdbULL;
};

}  // namespace buzzmote
