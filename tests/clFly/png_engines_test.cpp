// The two PNG engines side by side: libpng, which the Linux build decodes
// with, and stb_image, which the Windows build decodes with. They must give
// the same rows and the same premultiplied pixels for every image the program
// carries and for every kind of PNG, and refuse the same damaged data.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

#include "core/clFly/png_engine.h"
#include "core/clFly/sprite_bitmap.h"
#include "core/clFly/sprite_decoder.h"
#include "core/component/error.h"
#include "resources/resources.h"
#include "tests/clFly/png_maker.h"
#include "tests/resources/sprite_table.h"

namespace buzzmote::clFly {
namespace {

using testing::MakePng;
using testing::PngSpec;
using Bytes = std::vector<std::uint8_t>;

// What one engine made of the data: the message when it refused it.
struct Outcome {
  std::optional<std::string> refused;
  int width = 0, height = 0, colorType = 0;
  std::vector<Bytes> rgbRows, alphaRows;
  Bytes premultiplied;
};

// The picture of the settings window is larger than a sprite may be: the
// engines are held side by side with room for it.
constexpr int kRoom = 4096;

template <PngEngine kEngine>
void Roomy(std::span<const std::uint8_t> png, DecodedPng& out, int) {
  kEngine(png, out, kRoom);
}

Outcome DecodeWith(PngEngine engine, const Bytes& png) {
  Outcome out;
  SpriteDecoder decoder(engine);
  try {
    decoder.Decode(png);
  } catch (const Error& error) {
    out.refused = error.what();
    return out;
  }
  out.width = decoder.Width();
  out.height = decoder.Height();
  out.colorType = decoder.ColorType();
  for (int y = 0; y < decoder.Height(); ++y) {
    out.rgbRows.emplace_back(decoder.RgbRow(y).begin(), decoder.RgbRow(y).end());
    if (decoder.HasAlpha())
      out.alphaRows.emplace_back(decoder.AlphaRow(y).begin(), decoder.AlphaRow(y).end());
  }
  SpriteBitmap bitmap;
  bitmap.Build(decoder);
  out.premultiplied.assign(bitmap.Pixels().begin(), bitmap.Pixels().end());
  return out;
}

void ExpectSameDecode(const Bytes& png, bool roomy = false) {
  const Outcome a = DecodeWith(roomy ? Roomy<DecodeWithLibpng> : DecodeWithLibpng, png);
  const Outcome b = DecodeWith(roomy ? Roomy<DecodeWithStb> : DecodeWithStb, png);
  ASSERT_FALSE(a.refused) << "libpng: " << *a.refused;
  ASSERT_FALSE(b.refused) << "stb_image: " << *b.refused;
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.colorType, b.colorType);
  EXPECT_EQ(a.rgbRows, b.rgbRows);
  EXPECT_EQ(a.alphaRows, b.alphaRows);
  EXPECT_EQ(a.premultiplied, b.premultiplied);
}

TEST(PngEngines, GiveTheSamePixelsForEverySpriteAndThePicture) {
  std::vector<std::string> names = buzzmote::testing::AllSpriteNames();
  names.push_back("IMAGE1");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto data = resources::Find(name);
    ASSERT_FALSE(data.empty());
    ExpectSameDecode(Bytes(data.begin(), data.end()), name == "IMAGE1");
  }
}

// Samples that use every bit of every sample, the same for a given size.
Bytes Samples(std::size_t count, std::uint8_t mask = 0xff) {
  Bytes out(count);
  std::uint32_t x = 2463534242u;
  for (auto& s : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s = static_cast<std::uint8_t>(x) & mask;
  }
  return out;
}

std::uint32_t Crc(const std::uint8_t* typeAndData, std::size_t size) {
  return static_cast<std::uint32_t>(crc32(0, typeAndData, static_cast<uInt>(size)));
}

void PutBigEndian(Bytes& png, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A chunk put right after the header chunk (which ends at byte 33).
Bytes WithChunk(Bytes png, const char* type, const Bytes& data) {
  Bytes chunk(8 + data.size() + 4);
  PutBigEndian(chunk, 0, static_cast<std::uint32_t>(data.size()));
  std::copy(type, type + 4, chunk.begin() + 4);
  std::copy(data.begin(), data.end(), chunk.begin() + 8);
  PutBigEndian(chunk, 8 + data.size(), Crc(&chunk[4], 4 + data.size()));
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());
  return png;
}

struct Fixture {
  const char* label;
  PngSpec spec;
  const char* gamma = nullptr;  // "gAMA" to add a gamma chunk of 1/2.2
  friend void PrintTo(const Fixture& f, std::ostream* os) { *os << f.label; }
};

std::size_t SampleBytes(const PngSpec& s) {
  const int channels[] = {1, 0, 3, 1, 2, 0, 4};
  const std::size_t bits = std::size_t(s.width) * channels[s.colorType] * s.bitDepth;
  return (bits + 7) / 8 * s.height;
}

PngSpec Spec(int colorType, int depth, bool interlaced = false, Bytes transparency = {}) {
  PngSpec s{.width = 9, .height = 7, .colorType = colorType, .bitDepth = depth};
  s.interlaced = interlaced;
  s.transparency = std::move(transparency);
  if (colorType == 3) {
    const std::uint8_t entries = static_cast<std::uint8_t>(1u << std::min(depth, 4));
    s.paletteRgb = Samples(entries * 3u);
    // Packed indices stay below the palette's size.
    s.samples = Samples(SampleBytes(s), depth == 8 ? 0x0f : 0xff);
  } else {
    s.samples = Samples(SampleBytes(s));
  }
  return s;
}

class PngFixtures : public ::testing::TestWithParam<Fixture> {};

TEST_P(PngFixtures, DecodeAlikeWithBothEngines) {
  Bytes png = MakePng(GetParam().spec);
  if (GetParam().gamma) png = WithChunk(png, "gAMA", {0x00, 0x00, 0xb1, 0x8f});
  ExpectSameDecode(png);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PngFixtures,
    ::testing::Values(
        Fixture{"Grey1", Spec(0, 1)}, Fixture{"Grey2", Spec(0, 2)}, Fixture{"Grey4", Spec(0, 4)},
        Fixture{"Grey8", Spec(0, 8)}, Fixture{"Grey16", Spec(0, 16)}, Fixture{"Rgb8", Spec(2, 8)},
        Fixture{"Rgb16", Spec(2, 16)}, Fixture{"Palette1", Spec(3, 1)},
        Fixture{"Palette2", Spec(3, 2)}, Fixture{"Palette4", Spec(3, 4)},
        Fixture{"Palette8", Spec(3, 8)}, Fixture{"GreyAlpha8", Spec(4, 8)},
        Fixture{"GreyAlpha16", Spec(4, 16)}, Fixture{"Rgba8", Spec(6, 8)},
        Fixture{"Rgba16", Spec(6, 16)}, Fixture{"GreyWithTransparency", Spec(0, 8, false, {0x40})},
        Fixture{"RgbWithTransparency", Spec(2, 8, false, {0x40, 0x80, 0xc0})},
        Fixture{"PaletteWithTransparency", Spec(3, 4, false, {0, 0x80, 0xff})},
        Fixture{"InterlacedGrey2", Spec(0, 2, true)},
        Fixture{"InterlacedPalette4", Spec(3, 4, true)},
        Fixture{"InterlacedRgba8", Spec(6, 8, true)}, Fixture{"InterlacedRgb16", Spec(2, 16, true)},
        Fixture{"GammaRgba8", Spec(6, 8), "gAMA"}, Fixture{"GammaPalette8", Spec(3, 8), "gAMA"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Damaged data -----------------------------------------------------------------

Bytes Valid() {
  return MakePng(Spec(6, 8));
}

std::size_t Find(const Bytes& png, const char* type) {
  const std::string bytes(png.begin(), png.end());
  return bytes.find(type);
}

Bytes Flipped(Bytes png, std::size_t at) {
  png.at(at) ^= 0x55;
  return png;
}

Bytes Cut(Bytes png, std::size_t size) {
  png.resize(size);
  return png;
}

// The zlib stream's checksum is the last four bytes of the image data;
// the chunk's CRC is made right again, so only zlib can tell.
Bytes BadZlibChecksum() {
  Bytes png = Valid();
  const std::size_t type = Find(png, "IDAT");
  const std::size_t length =
      png[type - 4] << 24 | png[type - 3] << 16 | png[type - 2] << 8 | png[type - 1];
  png[type + 4 + length - 1] ^= 0x01;
  PutBigEndian(png, type + 4 + length, Crc(&png[type], 4 + length));
  return png;
}

std::size_t ImageDataCrcAt() {
  const Bytes png = Valid();
  const std::size_t type = Find(png, "IDAT");
  const std::size_t length =
      png[type - 4] << 24 | png[type - 3] << 16 | png[type - 2] << 8 | png[type - 1];
  return type + 4 + length;
}

struct Damage {
  const char* label;
  Bytes png;
  friend void PrintTo(const Damage& d, std::ostream* os) { *os << d.label; }
};

class DamagedPng : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedPng, IsRefusedByBothEngines) {
  const Outcome a = DecodeWith(DecodeWithLibpng, GetParam().png);
  const Outcome b = DecodeWith(DecodeWithStb, GetParam().png);
  ASSERT_TRUE(a.refused) << "libpng decoded it";
  ASSERT_TRUE(b.refused) << "stb_image decoded it";
  EXPECT_EQ(a.refused->rfind("The png image is not valid", 0), 0u) << *a.refused;
  EXPECT_EQ(b.refused->rfind("The png image is not valid", 0), 0u) << *b.refused;
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedPng,
    ::testing::Values(Damage{"BadSignature", Flipped(Valid(), 1)},
                      Damage{"SignatureOnly", Cut(Valid(), 8)},
                      Damage{"CutInTheHeader", Cut(Valid(), 20)},
                      Damage{"CutInTheImageData", Cut(Valid(), Find(Valid(), "IDAT") + 12)},
                      Damage{"CutBeforeTheEnd", Cut(Valid(), Valid().size() - 12)},
                      Damage{"CutInTheEndChunk", Cut(Valid(), Valid().size() - 2)},
                      Damage{"BadHeaderCrc", Flipped(Valid(), 20)},
                      Damage{"BadImageData", Flipped(Valid(), Find(Valid(), "IDAT") + 6)},
                      Damage{"BadHeaderCrcOnly", Flipped(Valid(), 30)},
                      Damage{"BadImageDataCrcOnly", Flipped(Valid(), ImageDataCrcAt())},
                      Damage{"BadZlibChecksum", BadZlibChecksum()},
                      Damage{"TooWide", MakePng(PngSpec{.width = SpriteDecoder::kMaxSide + 1,
                                                        .height = 1,
                                                        .colorType = 0,
                                                        .samples = Bytes(4097)})}),
    [](const auto& info) { return std::string(info.param.label); });

// libpng warns about an ancillary chunk with a bad CRC and drops it; the
// pixels do not depend on it, so stb_image, which reads no CRC, agrees.
TEST(PngEngines, AgreeOnAnAncillaryChunkWithABadCrc) {
  Bytes png = WithChunk(Valid(), "gAMA", {0x00, 0x00, 0xb1, 0x8f});
  png[33 + 8 + 4] ^= 0x01;  // the gamma chunk's CRC
  ExpectSameDecode(png);
}

// --- Data that inflates beyond its image -------------------------------------------

// A sprite-sized PNG whose image data is `inflated` bytes of zeros, deflated
// as hard as zlib can (a thousand to one) or stored as it is.
Bytes WithImageData(std::size_t inflated, int level) {
  Bytes png = Valid();
  const std::size_t type = Find(png, "IDAT");
  const std::size_t length =
      png[type - 4] << 24 | png[type - 3] << 16 | png[type - 2] << 8 | png[type - 1];
  png.erase(png.begin() + static_cast<std::ptrdiff_t>(type - 4),
            png.begin() + static_cast<std::ptrdiff_t>(type + 4 + length + 4));
  const Bytes zeros(inflated);
  uLongf size = compressBound(static_cast<uLong>(zeros.size()));
  Bytes data(size);
  compress2(data.data(), &size, zeros.data(), static_cast<uLong>(zeros.size()), level);
  data.resize(size);
  Bytes chunk(8 + data.size() + 4);
  PutBigEndian(chunk, 0, static_cast<std::uint32_t>(data.size()));
  std::copy_n("IDAT", 4, chunk.begin() + 4);
  std::copy(data.begin(), data.end(), chunk.begin() + 8);
  PutBigEndian(chunk, 8 + data.size(), Crc(&chunk[4], 4 + data.size()));
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(type - 4), chunk.begin(), chunk.end());
  return png;
}

// How far a decode raised the peak of resident memory, in kilobytes: in a
// child process of its own, whose peak starts at what it holds when made.
// Also whether the engine refused the data.
struct Peak {
  long growthKb = -1;
  bool refused = false;
};

Peak DecodeInAChild(PngEngine engine, const Bytes& png) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    Peak peak;
    DecodedPng out;
    try {
      engine(png, out, SpriteDecoder::kMaxSide);
    } catch (const Error&) {
      peak.refused = true;
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    peak.growthKb = after.ru_maxrss - before.ru_maxrss;
    (void)!write(fds[1], &peak, sizeof peak);
    _exit(0);
  }
  close(fds[1]);
  Peak peak;
  if (read(fds[0], &peak, sizeof peak) != sizeof peak) peak = {};
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return peak;
}

struct Flood {
  const char* label;
  std::size_t inflated;
  int level;
  friend void PrintTo(const Flood& f, std::ostream* os) { *os << f.label; }
};

class ImageDataBeyondItsImage : public ::testing::TestWithParam<Flood> {};

// stb_image grew its buffer for as long as the data went on: 48 kB of image
// data took 48 MB, twice, before the decode failed.
TEST_P(ImageDataBeyondItsImage, IsRefusedByStbWithinTheImagesOwnSize) {
  const Bytes png = WithImageData(GetParam().inflated, GetParam().level);
  const Peak peak = DecodeInAChild(DecodeWithStb, png);
  ASSERT_GE(peak.growthKb, 0) << "the child did not report";
  EXPECT_TRUE(peak.refused);
  EXPECT_LT(peak.growthKb, 4 * 1024) << "grew by " << peak.growthKb << " kB";
}

INSTANTIATE_TEST_SUITE_P(Floods, ImageDataBeyondItsImage,
                         ::testing::Values(Flood{"DeflatedZeros", std::size_t{48} << 20, 9},
                                           Flood{"StoredZeros", std::size_t{4} << 20, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace buzzmote::clFly
