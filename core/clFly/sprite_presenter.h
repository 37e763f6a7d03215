// The shared SpriteDecoder and SpriteBitmap, one pair per process, made by the
// entry before the Application and destroyed after it.
//
// Every draw leases them for as long as it works on them. Draws run one at a
// time on the one thread, except that a message box of one draw runs a loop in
// which other flies' timers fire and draw: a draw that finds the pair leased
// gets a decoder and a bitmap of its own for that one draw, so two draws never
// work on the same objects.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/clFly/sprite_bitmap.h"
#include "core/clFly/sprite_decoder.h"
#include "core/clFly/sprite_slot.h"
#include "platform/platform.h"

namespace buzzmote::clFly {

class SpritePresenter {
 public:
  enum class Keep {
    DecodedSprites,  // each sprite is decoded once; later draws reuse its pixels
    Nothing,         // every draw decodes and premultiplies afresh
  };

  explicit SpritePresenter(platform::Platform& os, Keep keep = Keep::DecodedSprites);
  ~SpritePresenter();
  SpritePresenter(const SpritePresenter&) = delete;
  SpritePresenter& operator=(const SpritePresenter&) = delete;

  // One draw's hold on a decoder and a bitmap.
  class Lease {
   public:
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // The premultiplied image of the named sprite, valid while the lease
    // lasts. Throws Error when the sprite is missing or not a valid PNG.
    // `slot` is the name's number (sprite_slot.h) where the caller knows it,
    // -1 where not; a slot that does not go with the name is passed over.
    platform::LayeredImage Load(std::string_view name, int slot = -1);
    // The same at a monitor's scale, 60 x scale pixels a side. Scales of 1
    // and 2 are drawn that size; others are made once per sprite and size
    // from the nearest larger set, and kept.
    platform::LayeredImage Load(std::string_view name, int slot, double scale);
    // A scale passed where the slot goes would be taken as a slot.
    platform::LayeredImage Load(std::string_view name, double scale) = delete;
    // False when the shared pair was taken and this draw has its own.
    bool Shared() const { return !own_; }

   private:
    friend class SpritePresenter;
    struct Own {
      SpriteDecoder decoder;
      SpriteBitmap bitmap;
    };
    explicit Lease(SpritePresenter& presenter);

    SpritePresenter& presenter_;
    std::unique_ptr<Own> own_;
  };

  Lease Acquire() { return Lease(*this); }

  // What the presenter has done so far, for tests and benchmarks.
  struct Counts {
    std::uint64_t decodes = 0;   // PNG decodes, by any lease
    std::uint64_t ownPairs = 0;  // leases that found the shared pair taken
  };
  Counts GetCounts() const { return counts_; }
  bool Leased() const { return leased_; }

 private:
  struct Kept {
    std::vector<std::uint8_t> bgra;
    platform::Size size;
    std::uint64_t key = 0;
  };
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  platform::LayeredImage Decode(SpriteDecoder& decoder, SpriteBitmap& bitmap,
                                std::string_view name);
  platform::LayeredImage LoadShared(std::string_view name, int slot);
  platform::LayeredImage LoadScaled(SpriteDecoder& decoder, SpriteBitmap& bitmap,
                                    std::string_view name, double scale);

  platform::Platform& os_;
  Keep keep_;
  // Made in this order and so destroyed the other way round: the bitmap
  // first, then the decoder.
  SpriteDecoder decoder_;
  SpriteBitmap bitmap_;
  bool leased_ = false;
  std::unordered_map<std::string, Kept, NameHash, std::equal_to<>> kept_;
  std::unordered_map<std::string, Kept, NameHash, std::equal_to<>> scaled_;  // "name@side"
  // The kept sprites by slot, filled as they are first drawn; a node of
  // kept_ stays where it is for the presenter's life.
  std::array<const std::pair<const std::string, Kept>*, kSpriteSlots> bySlot_{};
  Counts counts_;
};

// A key that only these exact pixels produce (64-bit FNV-1a), never 0.
std::uint64_t PixelKey(std::span<const std::uint8_t> bgra, platform::Size size);

}  // namespace buzzmote::clFly
