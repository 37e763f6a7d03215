// The sprites a tick can show, numbered, so that a fly can carry its
// sprite's number beside its name and a draw finds the decoded pixels
// without hashing the name: crawl frames "1_1" .. "8_6" first, heading by
// heading, then grooming frames "L1_1" .. "L8_5".
#pragma once

#include <array>
#include <string_view>

namespace buzzmote::clFly {

inline constexpr int kCrawlFrames = 6;
inline constexpr int kGroomFrames = 5;
inline constexpr int kHeadings = 8;
inline constexpr int kSpriteSlots = kHeadings * (kCrawlFrames + kGroomFrames);

// -1 when the heading or frame is out of range: such a name is found by
// name, as any other.
constexpr int SpriteSlot(bool grooming, int heading, int frame) {
  const int frames = grooming ? kGroomFrames : kCrawlFrames;
  if (heading < 1 || heading > kHeadings || frame < 1 || frame > frames) return -1;
  return (grooming ? kHeadings * kCrawlFrames : 0) + (heading - 1) * frames + (frame - 1);
}

namespace detail {
struct SlotNames {
  // "L8_5" and a terminating zero at most.
  std::array<std::array<char, 5>, kSpriteSlots> text{};
  std::array<unsigned char, kSpriteSlots> length{};
  constexpr SlotNames() {
    for (int g = 0; g < 2; ++g)
      for (int h = 1; h <= kHeadings; ++h)
        for (int f = 1; f <= (g ? kGroomFrames : kCrawlFrames); ++f) {
          const int slot = SpriteSlot(g != 0, h, f);
          int n = 0;
          if (g) text[slot][n++] = 'L';
          text[slot][n++] = static_cast<char>('0' + h);
          text[slot][n++] = '_';
          text[slot][n++] = static_cast<char>('0' + f);
          length[slot] = static_cast<unsigned char>(n);
        }
  }
};
inline constexpr SlotNames kSlotNames;
}  // namespace detail

// The sprite name of a slot from 0 to kSpriteSlots - 1.
constexpr std::string_view SpriteSlotName(int slot) {
  return {detail::kSlotNames.text[slot].data(), detail::kSlotNames.length[slot]};
}

static_assert(SpriteSlotName(SpriteSlot(false, 1, 1)) == "1_1");
static_assert(SpriteSlotName(SpriteSlot(false, 8, 6)) == "8_6");
static_assert(SpriteSlotName(SpriteSlot(true, 1, 1)) == "L1_1");
static_assert(SpriteSlotName(SpriteSlot(true, 8, 5)) == "L8_5");
static_assert(SpriteSlot(true, 8, 5) == kSpriteSlots - 1);

}  // namespace buzzmote::clFly
