/*
 * Seed spreads the seed through SplitMix64 into state and increment; NextWord steps the PCG32
 * generator, and Next turns its words into unbiased draws below n.
 */
#include "core/component/random.h"

namespace buzzmote {

namespace {

std::uint64_t SplitMix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

void RandomGenerator::Seed(std::uint64_t seed) {
  state_ = SplitMix64(seed);
  // The or keeps the increment odd, which the linear step needs for its full period.
  inc_ = SplitMix64(seed) | 1;
  NextWord();
}

std::uint32_t RandomGenerator::NextWord() {
  std::uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + inc_;
  auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
  auto rot = static_cast<std::uint32_t>(old >> 59);
  // A rotation of 0 must shift left by 0, not 32, which C++ leaves undefined.
  return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

std::uint32_t RandomGenerator::Next(std::uint32_t n) {
  if (n == 0) return 0;
  // Lemire's multiply-and-reject: exact uniformity without a division per draw.
  std::uint64_t m = std::uint64_t{NextWord()} * n;
  auto low = static_cast<std::uint32_t>(m);
  if (low < n) {
    // Unsigned wrap-around makes this 2^32 mod n: for n = 3 it is 1, so only a low half of 0 is
    // drawn again.
    std::uint32_t threshold = (0u - n) % n;
    while (low < threshold) {
      m = std::uint64_t{NextWord()} * n;
      low = static_cast<std::uint32_t>(m);
    }
  }
  return static_cast<std::uint32_t>(m >> 32);
}

}  // namespace buzzmote
