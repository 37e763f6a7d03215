// Decoding and premultiplication: what a sprite's pixels become.
#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/clFly/sprite_bitmap.h"
#include "core/clFly/sprite_decoder.h"
#include "core/component/error.h"
#include "resources/resources.h"
#include "tests/clFly/png_maker.h"

namespace buzzmote::clFly {
namespace {

using testing::MakePng;
using testing::PngSpec;
using Bgra = std::array<std::uint8_t, 4>;

Bgra PixelAt(const SpriteBitmap& bitmap, int x, int y) {
  const auto at = static_cast<std::size_t>((y * bitmap.Size().width + x) * 4);
  auto p = bitmap.Pixels();
  return {p[at], p[at + 1], p[at + 2], p[at + 3]};
}

SpriteBitmap Built(const std::vector<std::uint8_t>& png) {
  SpriteDecoder decoder;
  decoder.Decode(png);
  SpriteBitmap bitmap;
  bitmap.Build(decoder);
  return bitmap;
}

struct PremultiplyCase {
  std::uint8_t r, g, b, a;
  Bgra expected;
};

// Straight red, green, blue, alpha in; blue, green, red, alpha out, each
// colour times alpha over 255 with the remainder dropped.
TEST(SpriteBitmap, PremultipliesEveryPixelWithIntegers) {
  const PremultiplyCase cases[] = {
      {255, 128, 1, 128, {0, 64, 128, 128}},  // the worked example
      {10, 20, 30, 255, {30, 20, 10, 255}},   // opaque keeps its colour
      {255, 255, 255, 0, {0, 0, 0, 0}},       // transparent white
      {37, 0, 200, 0, {0, 0, 0, 0}},          // leftover colour under alpha 0
      {255, 255, 255, 1, {1, 1, 1, 1}},      {100, 200, 254, 254, {253, 199, 99, 254}},
      {1, 1, 1, 254, {0, 0, 0, 254}},  // 254/255 drops to 0, not rounded up
  };
  PngSpec spec{.width = static_cast<int>(std::size(cases)), .height = 1};
  for (const auto& c : cases)
    spec.samples.insert(spec.samples.end(), {c.r, c.g, c.b, c.a});
  const SpriteBitmap bitmap = Built(MakePng(spec));
  ASSERT_EQ(bitmap.Size(), (platform::Size{spec.width, 1}));
  for (int x = 0; x < spec.width; ++x) {
    const auto& c = cases[x];
    EXPECT_EQ(PixelAt(bitmap, x, 0), c.expected)
        << "r" << +c.r << " g" << +c.g << " b" << +c.b << " a" << +c.a;
  }
}

struct ColourTypeCase {
  const char* name;
  PngSpec spec;
  std::array<std::uint8_t, 3> decodedRgb;  // what the decoder delivers for pixel 0
  Bgra drawn;                              // what the bitmap holds for it
};

// Only images that carry alpha show anything; the others stay fully
// transparent, a transparency chunk notwithstanding.
TEST(SpriteBitmap, AlphaComesOnlyFromImagesThatCarryIt) {
  const ColourTypeCase cases[] = {
      {"grey", {.colorType = 0, .samples = {200}}, {200, 200, 200}, {0, 0, 0, 0}},
      {"grey 4-bit",
       {.colorType = 0, .bitDepth = 4, .samples = {0xF0}},
       {255, 255, 255},
       {0, 0, 0, 0}},
      {"truecolour", {.colorType = 2, .samples = {255, 128, 1}}, {255, 128, 1}, {0, 0, 0, 0}},
      {"truecolour with tRNS",
       {.colorType = 2, .samples = {255, 128, 1}, .transparency = {9, 9, 9}},
       {255, 128, 1},
       {0, 0, 0, 0}},
      {"palette with tRNS",
       {.colorType = 3,
        .samples = {1},
        .paletteRgb = {0, 0, 0, 255, 128, 1},
        .transparency = {255, 128}},
       {255, 128, 1},
       {0, 0, 0, 0}},
      {"grey with alpha",
       {.colorType = 4, .samples = {200, 128}},
       {200, 200, 200},
       {100, 100, 100, 128}},
      {"truecolour with alpha",
       {.colorType = 6, .samples = {255, 128, 1, 128}},
       {255, 128, 1},
       {0, 64, 128, 128}},
      {"truecolour with alpha, 16-bit",
       {.colorType = 6,
        .bitDepth = 16,
        .samples = {0xFF, 0x00, 0x80, 0x00, 0x01, 0x00, 0x80, 0x00}},
       {255, 128, 1},
       {0, 64, 128, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpriteDecoder decoder;
    decoder.Decode(MakePng(c.spec));
    EXPECT_EQ(decoder.ColorType(), c.spec.colorType);
    ASSERT_EQ(decoder.Width(), 1);
    auto rgb = decoder.RgbRow(0);
    EXPECT_EQ((std::array{rgb[0], rgb[1], rgb[2]}), c.decodedRgb);
    SpriteBitmap bitmap;
    bitmap.Build(decoder);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), c.drawn);
  }
}

PngSpec Pattern(int w, int h, bool interlaced) {
  PngSpec spec{.width = w, .height = h, .interlaced = interlaced};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      spec.samples.insert(spec.samples.end(),
                          {static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 20),
                           static_cast<std::uint8_t>(x + y), 255});
    }
  }
  return spec;
}

TEST(SpriteBitmap, RowsRunFromTheTopAndPixelsFromTheLeft) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
    const SpriteBitmap bitmap = Built(MakePng(Pattern(9, 7, interlaced)));
    ASSERT_EQ(bitmap.Size(), (platform::Size{9, 7}));
    EXPECT_EQ(PixelAt(bitmap, 0, 0), (Bgra{0, 0, 0, 255}));
    EXPECT_EQ(PixelAt(bitmap, 8, 0), (Bgra{8, 0, 160, 255}));
    EXPECT_EQ(PixelAt(bitmap, 0, 6), (Bgra{6, 120, 0, 255}));
    EXPECT_EQ(PixelAt(bitmap, 8, 6), (Bgra{14, 120, 160, 255}));
  }
}

// The bitmap is rebuilt whole on each draw: an earlier sprite leaves no trace.
TEST(SpriteBitmap, RebuildingGivesTheSameImageWhateverCameBefore) {
  const auto first = MakePng(Pattern(9, 7, false));
  const auto other = testing::SolidRgba(9, 7, 255, 255, 255, 200);
  SpriteDecoder decoder;
  SpriteBitmap bitmap;
  decoder.Decode(first);
  bitmap.Build(decoder);
  const std::vector<std::uint8_t> once(bitmap.Pixels().begin(), bitmap.Pixels().end());
  decoder.Decode(other);
  bitmap.Build(decoder);
  decoder.Decode(first);
  bitmap.Build(decoder);
  EXPECT_EQ(std::vector<std::uint8_t>(bitmap.Pixels().begin(), bitmap.Pixels().end()), once);
}

struct InvalidCase {
  const char* name;
  std::vector<std::uint8_t> data;
  const char* says;  // part of the message
};

std::vector<std::uint8_t> Valid() {
  return MakePng(Pattern(9, 7, false));
}

std::vector<std::uint8_t> Truncated() {
  auto data = Valid();
  data.resize(data.size() / 2);
  return data;
}

std::vector<std::uint8_t> CorruptImageData() {
  auto data = Valid();
  const std::string bytes(data.begin(), data.end());
  const auto idat = bytes.find("IDAT");
  data.at(idat + 6) ^= 0x55;  // inside the compressed data: its CRC no longer matches
  return data;
}

std::vector<std::uint8_t> TooWide() {
  PngSpec spec{.width = SpriteDecoder::kMaxSide + 1, .height = 1, .colorType = 0};
  spec.samples.assign(static_cast<std::size_t>(spec.width), 0);
  return MakePng(spec);
}

TEST(SpriteDecoder, RefusesWhatIsNotAValidPngAndHoldsNothingAfter) {
  const InvalidCase cases[] = {
      {"empty", {}, "PNG signature"},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "PNG signature"},
      {"signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "not valid"},
      {"cut in half", Truncated(), "not valid"},
      {"image data corrupt", CorruptImageData(), "not valid"},
      {"wider than any sprite", TooWide(), "not valid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpriteDecoder decoder;
    decoder.Decode(Valid());
    try {
      decoder.Decode(c.data);
      ADD_FAILURE() << "decoded";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("The png image is not valid", 0), 0u) << e.what();
    }
    EXPECT_EQ(decoder.Width(), 0);
    EXPECT_EQ(decoder.Height(), 0);
    // And it decodes the next sprite as if nothing had happened.
    decoder.Decode(Valid());
    EXPECT_EQ(decoder.Width(), 9);
  }
}

// The settings window's picture, at 1x and at twice the size, is larger than
// any sprite: the decoder made for pictures takes it whole, the one made for
// sprites refuses it.
TEST(SpriteDecoder, ThePictureNeedsThePictureLimit) {
  struct Case {
    const char* name;
    int width, height;
  };
  for (const Case& c : {Case{"IMAGE1", 128, 175}, Case{"IMAGE1@2x", 256, 350}}) {
    SCOPED_TRACE(c.name);
    const auto picture = resources::Find(c.name);
    ASSERT_FALSE(picture.empty());
    SpriteDecoder forPictures(SpriteDecoder::kMaxPictureSide);
    forPictures.Decode(picture);
    EXPECT_EQ(forPictures.Width(), c.width);
    EXPECT_EQ(forPictures.Height(), c.height);
    SpriteDecoder forSprites;
    EXPECT_THROW(forSprites.Decode(picture), Error);
  }
}

// The largest virtual size the process has had, in kB.
long PeakVirtualKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmPeak:")) return std::stol(line.substr(7));
  }
  return -1;
}

void BigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// 49 bytes: a 1 by 1 header, then a text chunk that claims to hold 2 GB.
// libpng allocated all of it before finding that the data ends.
std::vector<std::uint8_t> ChunkClaimingTwoGigabytes() {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr = {'I', 'H', 'D', 'R'};
  BigEndian(ihdr, 1);
  BigEndian(ihdr, 1);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  BigEndian(png, 13);
  png.insert(png.end(), ihdr.begin(), ihdr.end());
  BigEndian(png, static_cast<std::uint32_t>(crc32(0, ihdr.data(), static_cast<uInt>(ihdr.size()))));
  BigEndian(png, 2'000'000'000);
  png.insert(png.end(), {'t', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0});
  return png;
}

TEST(SpriteDecoder, AsksForNoMoreMemoryThanASpriteCanNeed) {
  const auto png = ChunkClaimingTwoGigabytes();
  ASSERT_EQ(png.size(), 49u);
  const long before = PeakVirtualKb();
  ASSERT_GT(before, 0);
  SpriteDecoder decoder;
  EXPECT_THROW(decoder.Decode(png), Error);
  EXPECT_LT(PeakVirtualKb() - before, 64 * 1024) << "kB more at the peak";
  EXPECT_EQ(decoder.Width(), 0);
}

}  // namespace
}  // namespace buzzmote::clFly
