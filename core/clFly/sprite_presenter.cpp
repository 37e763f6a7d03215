/*
 * Gives each draw the premultiplied pixels of a named sprite through a lease. The first lease uses
 * the presenter's own decoder and bitmap; a lease made while that pair is held gets a pair of its
 * own and only decodes, keeping nothing by name. Loads on the shared pair go through LoadShared,
 * which keeps pixels by name and remembers kept nodes by slot. Scaled loads go through LoadScaled,
 * which keeps every result by name and side, whichever pair decoded it and whatever Keep says.
 * Kept images carry a PixelKey; fresh decodes carry 0.
 */
#include "core/clFly/sprite_presenter.h"

#include "core/clFly/sprite_scale.h"

namespace buzzmote::clFly {

SpritePresenter::SpritePresenter(platform::Platform& os, Keep keep) : os_(os), keep_(keep) {}

SpritePresenter::~SpritePresenter() = default;

SpritePresenter::Lease::Lease(SpritePresenter& presenter) : presenter_(presenter) {
  // A lease made while the shared pair is held, as inside a message box's loop, gets its own pair
  // and is counted in ownPairs.
  if (presenter_.leased_) {
    own_ = std::make_unique<Own>();
    ++presenter_.counts_.ownPairs;
  } else {
    presenter_.leased_ = true;
  }
}

SpritePresenter::Lease::~Lease() {
  // Only the lease holding the shared pair frees it, so an own-pair lease ending first leaves the
  // holder's claim in place.
  if (!own_) presenter_.leased_ = false;
}

platform::LayeredImage SpritePresenter::Lease::Load(std::string_view name, int slot) {
  if (own_) return presenter_.Decode(own_->decoder, own_->bitmap, name);
  return presenter_.LoadShared(name, slot);
}

platform::LayeredImage SpritePresenter::Lease::Load(std::string_view name, int slot, double scale) {
  // Any scale whose side rounds to 60, such as 1.004 (60.24), needs no resampling and takes the
  // unscaled path with its slot lookup.
  if (SpriteSide(scale) == 60) return Load(name, slot);
  if (own_) return presenter_.LoadScaled(own_->decoder, own_->bitmap, name, scale);
  return presenter_.LoadScaled(presenter_.decoder_, presenter_.bitmap_, name, scale);
}

platform::LayeredImage SpritePresenter::LoadScaled(SpriteDecoder& decoder, SpriteBitmap& bitmap,
                                                   std::string_view name, double scale) {
  const int side = SpriteSide(scale);
  // For example "1_1@90" at scale 1.5.
  const std::string key = std::string(name) + "@" + std::to_string(side);
  if (auto it = scaled_.find(key); it != scaled_.end()) {
    return {it->second.bgra.data(), it->second.size, it->second.key};
  }
  // Made from the larger set when there is one, never by enlarging the
  // small sprite where a larger drawing exists.
  const std::string large = std::string(name) + "@2x";
  // At side 90 with a "1_1@2x" resource, the 120-pixel drawing is shrunk to 90; at side 45 the
  // plain sprite is read.
  const bool fromLarge = side > 60 && !os_.FindResource(large).empty();
  const platform::LayeredImage source = Decode(decoder, bitmap, fromLarge ? large : name);
  Kept kept;
  kept.size = {side, side};
  if (source.size == kept.size) {
    kept.bgra.assign(source.bgra, source.bgra + bitmap.Pixels().size());
  } else {
    kept.bgra = ResampleSprite(bitmap.Pixels(), source.size, kept.size);
  }
  kept.key = PixelKey(kept.bgra, kept.size);
  // The returned pointer is into the map's node, which later inserts do not move.
  Kept& stored = scaled_[key] = std::move(kept);
  return {stored.bgra.data(), stored.size, stored.key};
}

platform::LayeredImage SpritePresenter::LoadShared(std::string_view name, int slot) {
  // These pixels live in the shared bitmap only until its next decode.
  if (keep_ == Keep::Nothing) return Decode(decoder_, bitmap_, name);
  const bool slotted = slot >= 0 && slot < kSpriteSlots;
  // The name is still compared: a caller may have changed it without the slot.
  if (slotted && bySlot_[slot] && bySlot_[slot]->first == name) {
    const Kept& kept = bySlot_[slot]->second;
    return {kept.bgra.data(), kept.size, kept.key};
  }
  auto it = kept_.find(name);
  if (it == kept_.end()) {
    platform::LayeredImage image = Decode(decoder_, bitmap_, name);
    // Inserted only after Decode returns, so a sprite that throws leaves no entry and is tried
    // again.
    it = kept_.try_emplace(std::string(name)).first;
    Kept& kept = it->second;
    kept.bgra = std::vector(bitmap_.Pixels().begin(), bitmap_.Pixels().end());
    kept.size = image.size;
    kept.key = PixelKey(kept.bgra, kept.size);
  }
  // Remembered only when the slot truly names this sprite, so a later lookup by that slot cannot
  // land on another sprite.
  if (slotted && SpriteSlotName(slot) == name) bySlot_[slot] = &*it;
  return {it->second.bgra.data(), it->second.size, it->second.key};
}

platform::LayeredImage SpritePresenter::Decode(SpriteDecoder& decoder, SpriteBitmap& bitmap,
                                               std::string_view name) {
  ++counts_.decodes;
  decoder.Load(os_, name);
  bitmap.Build(decoder);
  // A key of 0 marks pixels that are not kept.
  return {bitmap.Pixels().data(), bitmap.Size(), 0};
}

std::uint64_t PixelKey(std::span<const std::uint8_t> bgra, platform::Size size) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  auto mix = [&h](std::uint8_t byte) {
    h ^= byte;
    h *= 0x100000001b3ULL;
  };
  for (int v : {size.width, size.height})
    for (int shift = 0; shift < 32; shift += 8)
      mix(static_cast<std::uint8_t>(static_cast<unsigned>(v) >> shift));
  for (std::uint8_t byte : bgra)
    mix(byte);
  // A hash of 0 becomes 1, keeping 0 free for unkept images.
  return h ? h : 1;
}

}  // namespace buzzmote::clFly
