#include "core/clFly/sprite_decoder.h"

#include <cstring>

#include "core/component/error.h"

namespace buzzmote::clFly {

namespace {

constexpr const char* kNotFound = "The png image could not be loaded from the resource ID.";
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// libpng where the system has it; the Windows build carries stb_image instead.
#ifdef BUZZMOTE_PNG_STB
constexpr PngEngine kBuildEngine = DecodeWithStb;
#else
constexpr PngEngine kBuildEngine = DecodeWithLibpng;
#endif

// libpng allocates a chunk's whole stated length before it reads the data,
// and its chunk limit covers only what it inflates. The data is all at hand,
// so each chunk's length is held against what follows it, and against what a
// sprite's chunk can be, before libpng sees any of it.
void CheckChunkSizes(std::span<const std::uint8_t> png) {
  std::size_t at = 8;  // after the signature
  while (png.size() - at >= 8) {
    const std::uint32_t length = std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
                                 std::uint32_t{png[at + 2]} << 8 | png[at + 3];
    const bool imageData = std::memcmp(&png[at + 4], "IDAT", 4) == 0;
    if (length > png.size() - at - 8) {
      throw Error("The png image is not valid: a chunk runs past the end of the data");
    }
    if (!imageData && length > SpriteDecoder::kMaxChunkBytes) {
      throw Error("The png image is not valid: a chunk is larger than a sprite's can be");
    }
    if (std::memcmp(&png[at + 4], "IEND", 4) == 0) return;
    at += 8 + std::size_t{length} + 4;
    if (at > png.size()) return;  // a CRC cut off: libpng says so
  }
}

}  // namespace

SpriteDecoder::SpriteDecoder() : engine_(kBuildEngine) {}

SpriteDecoder::SpriteDecoder(PngEngine engine) : engine_(engine) {}

SpriteDecoder::SpriteDecoder(int maxSide) : engine_(kBuildEngine), maxSide_(maxSide) {}

void SpriteDecoder::Load(platform::Platform& os, std::string_view name) {
  std::span<const std::uint8_t> data = os.FindResource(name);
  if (data.empty()) {
    Clear();
    throw Error(kNotFound);
  }
  Decode(data);
}

void SpriteDecoder::Decode(std::span<const std::uint8_t> png) {
  Clear();
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) {
    throw Error("The png image is not valid: it does not start with the PNG signature");
  }
  CheckChunkSizes(png);
  engine_(png, image_, maxSide_);

  width_ = image_.width;
  height_ = image_.height;
  colorType_ = image_.colorType;
  const std::size_t pixels = std::size_t(width_) * std::size_t(height_);
  const int channels = image_.channels;
  rgb_.resize(pixels * 3);
  // A transparency chunk of a grey, truecolour or palette image can come out
  // as a fourth channel; only images that carry alpha themselves keep it.
  alpha_.resize(HasAlpha() ? pixels : 0);
  const std::uint8_t* in = image_.pixels.data();
  for (std::size_t i = 0; i < pixels; ++i, in += channels) {
    std::memcpy(&rgb_[i * 3], in, 3);
    if (HasAlpha()) alpha_[i] = channels == 4 ? in[3] : 0xff;
  }
}

std::span<const std::uint8_t> SpriteDecoder::RgbRow(int y) const {
  const std::size_t w = static_cast<std::size_t>(width_);
  return std::span(rgb_).subspan(static_cast<std::size_t>(y) * w * 3, w * 3);
}

std::span<const std::uint8_t> SpriteDecoder::AlphaRow(int y) const {
  const std::size_t w = static_cast<std::size_t>(width_);
  return std::span(alpha_).subspan(static_cast<std::size_t>(y) * w, w);
}

void SpriteDecoder::Clear() {
  width_ = height_ = colorType_ = 0;
  rgb_.clear();
  alpha_.clear();
}

}  // namespace buzzmote::clFly
