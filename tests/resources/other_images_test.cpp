// The program's icon, the settings window's icon, its picture and the like glyph, each read
// back from the embedded bytes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "panel_contrast.h"
#include "png_decode.h"
#include "resources/resources.h"
#include "sprite_metrics.h"

namespace buzzmote::testing {
namespace {

std::uint32_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return Le16(b, at) | (Le16(b, at + 2) << 16);
}

// One 32-bit entry of an icon file, decoded to top-down straight RGBA.
struct IconImage {
  int width = 0;
  int height = 0;
  bool png = false;         // stored as a PNG file rather than a bitmap
  DecodedPng pixels;        // reuses the RGBA holder
  int mask_mismatches = 0;  // AND-mask bit disagreeing with alpha 0
};

// A bitmap entry: header, bottom-up BGRA, then the AND mask.
void ReadIconBitmap(std::span<const std::uint8_t> d, IconImage& icon) {
  EXPECT_EQ(Le32(d, 0), 40u) << "BITMAPINFOHEADER";
  EXPECT_EQ(static_cast<int>(Le32(d, 4)), icon.width);
  EXPECT_EQ(static_cast<int>(Le32(d, 8)), icon.height * 2) << "colour and mask halves";
  EXPECT_EQ(Le16(d, 14), 32u);
  EXPECT_EQ(Le32(d, 16), 0u) << "BI_RGB";
  const std::size_t mask_stride = (icon.width + 31) / 32 * 4;
  const std::size_t need = 40 + icon.width * icon.height * 4 + mask_stride * icon.height;
  if (d.size() < need) {
    ADD_FAILURE() << "bitmap shorter than its header says";
    return;
  }
  icon.pixels.width = icon.width;
  icon.pixels.height = icon.height;
  icon.pixels.rgba.resize(icon.width * icon.height * 4);
  for (int y = 0; y < icon.height; ++y)
    for (int x = 0; x < icon.width; ++x) {
      const std::size_t src = 40 + ((icon.height - 1 - y) * icon.width + x) * 4;
      std::uint8_t* px = icon.pixels.rgba.data() + (y * icon.width + x) * 4;
      px[0] = d[src + 2];
      px[1] = d[src + 1];
      px[2] = d[src];
      px[3] = d[src + 3];
      const std::size_t mask_row =
          40 + icon.width * icon.height * 4 + (icon.height - 1 - y) * mask_stride;
      const bool masked = d[mask_row + x / 8] & (0x80 >> (x % 8));
      if (masked != (px[3] == 0)) ++icon.mask_mismatches;
    }
}

// Parses an .ico file of 32-bit entries: bitmaps, and a PNG for 256 pixels as Windows
// stores that size; records failures.
std::vector<IconImage> ReadIcon(std::span<const std::uint8_t> b) {
  std::vector<IconImage> out;
  EXPECT_GE(b.size(), 6u);
  if (b.size() < 6) return out;
  EXPECT_EQ(Le16(b, 0), 0u);
  EXPECT_EQ(Le16(b, 2), 1u) << "type: icon";
  const std::uint32_t count = Le16(b, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = 6 + 16 * i;
    if (e + 16 > b.size()) {
      ADD_FAILURE() << "directory entry past the end";
      return out;
    }
    IconImage icon;
    icon.width = b[e] == 0 ? 256 : b[e];
    icon.height = b[e + 1] == 0 ? 256 : b[e + 1];
    EXPECT_EQ(Le16(b, e + 4), 1u) << "planes";
    EXPECT_EQ(Le16(b, e + 6), 32u) << "bits per pixel";
    const std::uint32_t size = Le32(b, e + 8);
    const std::uint32_t offset = Le32(b, e + 12);
    if (offset + static_cast<std::size_t>(size) > b.size() || size < 40) {
      ADD_FAILURE() << "image data past the end";
      return out;
    }
    const auto d = b.subspan(offset, size);
    icon.png = std::string(d.begin(), d.begin() + 4) == "\x89PNG";
    // Every reader takes bitmaps; Windows wants its 256-pixel entries as PNG.
    EXPECT_EQ(icon.png, icon.width == 256) << icon.width << " pixels";
    if (icon.png) {
      icon.pixels = DecodePng(d);
      EXPECT_TRUE(icon.pixels.error.empty()) << icon.pixels.error;
      EXPECT_EQ(icon.pixels.width, icon.width);
      EXPECT_EQ(icon.pixels.height, icon.height);
      EXPECT_EQ(icon.pixels.color_type, 6) << "RGBA";
    } else {
      ReadIconBitmap(d, icon);
    }
    out.push_back(std::move(icon));
  }
  return out;
}

std::vector<int> Sides(const std::vector<IconImage>& icons) {
  std::vector<int> sides;
  for (const IconImage& icon : icons) {
    EXPECT_EQ(icon.width, icon.height);
    sides.push_back(icon.width);
  }
  return sides;
}

// The small and large icon at 100, 125, 150, 175 and 200 percent, and Explorer's 256.
const std::vector<int> kWindowsSizes = {16, 20, 24, 28, 32, 40, 48, 64, 256};

struct AlphaCounts {
  int clear = 0, partial = 0, opaque = 0;
};
AlphaCounts CountAlpha(const DecodedPng& img) {
  AlphaCounts c;
  for (std::size_t i = 3; i < img.rgba.size(); i += 4)
    (img.rgba[i] == 0 ? c.clear : img.rgba[i] == 255 ? c.opaque : c.partial)++;
  return c;
}

// Up to this size an icon is drawn for a panel: the fly without its shadow, on a grey rim
// with a hard edge, since a half-covered pixel is too faint on a dark panel and a light one.
constexpr int kLargestPanelIcon = 32;

// The fly of a panel-sized icon without its rim: only its dark pixels (WCAG luminance under
// 0.1, darker than the rim must be to stand 3:1 from black) stay, the rest made clear.
DecodedPng WithoutRim(DecodedPng img) {
  for (std::size_t i = 0; i < img.rgba.size(); i += 4)
    if (RelativeLuminance(img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]) >= 0.1)
      img.rgba[i + 3] = 0;
  return img;
}

struct IconCase {
  const char* name;
  int clear_part;  // at least this part of the pixels is clear: 1/3, or 1/4 lying diagonally
};

class IconFile : public ::testing::TestWithParam<IconCase> {};

// Each size drawn for itself: a soft-edged fly on a clear background, nothing cut off.
TEST_P(IconFile, HoldsEveryWindowsSizeWithAlpha) {
  const std::vector<IconImage> icons = ReadIcon(resources::Find(GetParam().name));
  EXPECT_EQ(Sides(icons), kWindowsSizes);
  for (const IconImage& icon : icons) {
    SCOPED_TRACE(icon.width);
    ASSERT_EQ(icon.pixels.rgba.size(), static_cast<std::size_t>(icon.width * icon.height * 4));
    const AlphaCounts a = CountAlpha(icon.pixels);
    EXPECT_GT(a.clear, icon.width * icon.height / GetParam().clear_part)
        << "transparent background";
    if (icon.width > kLargestPanelIcon) {
      EXPECT_GT(a.partial, 0) << "soft edges need real alpha";
    } else {
      EXPECT_EQ(a.partial, 0) << "the rim's edge is hard";
    }
    EXPECT_GT(a.opaque, 0);
    EXPECT_EQ(icon.mask_mismatches, 0);
    const int last = icon.width - 1;
    for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
      EXPECT_EQ(icon.pixels.at(x, y)[3], 0) << "nothing cut off at the corner " << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Icons, IconFile,
                         ::testing::Values(IconCase{"MAINICON", 3}, IconCase{"FORMICON", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MainIcon, ShowsTheDirection1FlyAtEverySizeFrom32) {
  for (const IconImage& icon : ReadIcon(resources::Find("MAINICON"))) {
    if (icon.width < 32) continue;
    SCOPED_TRACE(icon.width);
    const SpriteMetrics m =
        Measure(icon.width > kLargestPanelIcon ? icon.pixels : WithoutRim(icon.pixels));
    ASSERT_GT(m.eye_pixels, 0);
    EXPECT_LE(BearingError(m.bearing, 330), 10.0) << m.bearing;
  }
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int ch; (ch = std::fgetc(f)) != EOF;)
      bytes.push_back(static_cast<std::uint8_t>(ch));
    std::fclose(f);
  }
  return bytes;
}

TEST(LauncherIcons, EachSizeIsTheDirection1FlyDrawnAtThatSize) {
  const std::vector<IconImage> main = ReadIcon(resources::Find("MAINICON"));
  ASSERT_EQ(Sides(main), kWindowsSizes);
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const DecodedPng img = DecodePng(ReadFileBytes(
        std::string(BUZZMOTE_RESOURCES_DIR) + "/icons/buzzmote-" + std::to_string(size) + ".png"));
    ASSERT_TRUE(img.error.empty()) << img.error;
    EXPECT_EQ(img.width, size);
    EXPECT_EQ(img.height, size);
    EXPECT_EQ(img.color_type, 6) << "RGBA";
    const AlphaCounts a = CountAlpha(img);
    EXPECT_GT(a.clear, size * size / 3) << "transparent background";
    if (size > kLargestPanelIcon) {
      EXPECT_GT(a.partial, 0) << "soft edges";
    }
    for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
      EXPECT_EQ(img.at(x, y)[3], 0) << "nothing cut off at the corner " << x << "," << y;
    if (size >= 32) {
      const SpriteMetrics m = Measure(size > kLargestPanelIcon ? img : WithoutRim(img));
      ASSERT_GT(m.eye_pixels, 0);
      EXPECT_LE(BearingError(m.bearing, 330), 10.0) << m.bearing;
    }
    // Where the program's own icon has the same size, the launcher shows the same picture.
    for (const IconImage& icon : main) {
      if (icon.width == size) {
        EXPECT_EQ(icon.pixels.rgba, img.rgba);
      }
    }
  }
}

TEST(FormIcon, ShowsAFlyLyingDiagonallyAtEverySize) {
  const std::vector<IconImage> icons = ReadIcon(resources::Find("FORMICON"));
  ASSERT_EQ(Sides(icons), kWindowsSizes);
  for (const IconImage& icon : icons) {
    SCOPED_TRACE(icon.width);
    const SpriteMetrics m =
        Measure(icon.width > kLargestPanelIcon ? icon.pixels : WithoutRim(icon.pixels));
    ASSERT_GE(m.opaque, 4);
    const double off_diagonal = std::fmod(m.bearing, 90.0);
    EXPECT_NEAR(off_diagonal, 45.0, 15.0) << "body axis at " << m.bearing;
  }
}

TEST(SettingsPicture, Is128By175RgbaOnATransparentBackground) {
  const DecodedPng img = DecodePng(resources::Find("IMAGE1"));
  ASSERT_TRUE(img.error.empty()) << img.error;
  EXPECT_EQ(img.width, 128);
  EXPECT_EQ(img.height, 175);
  EXPECT_EQ(img.bit_depth, 8);
  EXPECT_EQ(img.color_type, 6);
  ASSERT_EQ(img.rgba.size(), 128u * 175 * 4);
  for (auto [x, y] : {std::pair{0, 0}, {127, 0}, {0, 174}, {127, 174}})
    EXPECT_EQ(img.at(x, y)[3], 0) << x << "," << y;
  const AlphaCounts a = CountAlpha(img);
  EXPECT_GT(a.clear, 128 * 175 / 3);
  EXPECT_GT(a.opaque, 128 * 175 / 4) << "the figure and the laptop";
}

TEST(SettingsPicture, LaptopScreenIsOneLightGreyRectangleExactlyWhereTheButtonGoes) {
  const DecodedPng img = DecodePng(resources::Find("IMAGE1"));
  ASSERT_EQ(img.width, 128);
  const std::uint8_t* s = img.at(65, 52);
  EXPECT_EQ(s[3], 255);
  EXPECT_GE(std::min({s[0], s[1], s[2]}), 190) << "light";
  EXPECT_LE(std::max({s[0], s[1], s[2]}) - std::min({s[0], s[1], s[2]}), 12) << "grey";
  int off = 0;
  for (int y = 52; y <= 90; ++y)
    for (int x = 65; x <= 118; ++x)
      off += std::memcmp(img.at(x, y), s, 4) != 0;
  EXPECT_EQ(off, 0) << "the screen is blank";
  int frame_like_screen = 0;
  for (int x = 64; x <= 119; ++x) {
    frame_like_screen += std::memcmp(img.at(x, 51), s, 4) == 0;
    frame_like_screen += std::memcmp(img.at(x, 91), s, 4) == 0;
  }
  for (int y = 51; y <= 91; ++y) {
    frame_like_screen += std::memcmp(img.at(64, y), s, 4) == 0;
    frame_like_screen += std::memcmp(img.at(119, y), s, 4) == 0;
  }
  EXPECT_EQ(frame_like_screen, 0) << "the screen ends at 65..118 x 52..90";
}

struct Bmp8 {
  int width = 0;
  int height = 0;
  std::vector<std::array<std::uint8_t, 3>> palette;  // RGB
  std::vector<std::uint8_t> index;                   // top-down
};

Bmp8 ReadBmp8(std::span<const std::uint8_t> b) {
  Bmp8 out;
  EXPECT_GE(b.size(), 54u);
  if (b.size() < 54) return out;
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(Le32(b, 2), b.size()) << "file size field";
  const std::uint32_t offset = Le32(b, 10);
  EXPECT_EQ(Le32(b, 14), 40u) << "BITMAPINFOHEADER";
  out.width = static_cast<int>(Le32(b, 18));
  const auto h = static_cast<std::int32_t>(Le32(b, 22));
  out.height = h < 0 ? -h : h;
  EXPECT_EQ(Le16(b, 28), 8u) << "8 bits per pixel";
  EXPECT_EQ(Le32(b, 30), 0u) << "uncompressed";
  const std::uint32_t colors = Le32(b, 46);
  const std::size_t stride = (out.width + 3) / 4 * 4;
  if (54 + colors * 4 > offset || offset + stride * out.height > b.size()) {
    ADD_FAILURE() << "palette or pixels past the end";
    return out;
  }
  for (std::uint32_t i = 0; i < colors; ++i)
    out.palette.push_back({b[54 + i * 4 + 2], b[54 + i * 4 + 1], b[54 + i * 4]});
  for (int y = 0; y < out.height; ++y) {
    const int row = h < 0 ? y : out.height - 1 - y;
    for (int x = 0; x < out.width; ++x)
      out.index.push_back(b[offset + row * stride + x]);
  }
  return out;
}

TEST(LikeGlyph, Is49By23With60DistinctPaletteColoursAllUsed) {
  const Bmp8 g = ReadBmp8(resources::Find("LIKEGLYPH"));
  EXPECT_EQ(g.width, 49);
  EXPECT_EQ(g.height, 23);
  ASSERT_EQ(g.palette.size(), 60u);
  EXPECT_EQ(std::set(g.palette.begin(), g.palette.end()).size(), 60u);
  std::set<std::uint8_t> used(g.index.begin(), g.index.end());
  EXPECT_EQ(used.size(), 60u);
  EXPECT_LT(*used.rbegin(), 60);
}

TEST(LikeGlyph, PureWhiteOnlyInTheFourCorners) {
  const Bmp8 g = ReadBmp8(resources::Find("LIKEGLYPH"));
  ASSERT_EQ(g.index.size(), 49u * 23);
  const std::array<std::uint8_t, 3> white{255, 255, 255};
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 49; ++x) {
      const bool corner = (x == 0 || x == 48) && (y == 0 || y == 22);
      const auto i = g.index[y * 49 + x];
      ASSERT_LT(i, g.palette.size());
      EXPECT_EQ(g.palette[i] == white, corner) << x << "," << y;
    }
}

TEST(LikeGlyph, DarkBlueHandLeftBlueWordRightOnAPaleBoxWithADarkerBorder) {
  const Bmp8 g = ReadBmp8(resources::Find("LIKEGLYPH"));
  ASSERT_EQ(g.index.size(), 49u * 23);
  auto rgb = [&](int x, int y) { return g.palette[g.index[y * 49 + x]]; };
  auto lum = [](std::array<std::uint8_t, 3> c) { return (c[0] * 3 + c[1] * 6 + c[2]) / 10; };
  int hand = 0, word = 0;
  for (int y = 2; y < 21; ++y)
    for (int x = 2; x < 47; ++x) {
      const auto c = rgb(x, y);
      const bool blue = c[2] > c[0] + 60 && c[2] > c[1] + 30;
      if (blue && lum(c) < 80 && x < 20) ++hand;
      if (blue && lum(c) >= 60 && x >= 20) ++word;
    }
  EXPECT_GT(hand, 40);
  EXPECT_GT(word, 40);
  const auto face = rgb(46, 3);
  const auto border = rgb(48, 3);
  EXPECT_GT(lum(face), 190) << "pale face";
  EXPECT_GT(face[2], face[0]) << "blue-grey";
  EXPECT_LT(lum(border) + 30, lum(face)) << "darker border";
}

// What a panel shows: the tray icon (FORMICON) at every size the Windows tray asks at 100
// to 200 percent, the program's icon at the same sizes, and the launcher's icon, which a
// panel that asks for the icon by name finds in the icon theme. On a black panel and on a
// white one, at least half of the drawn pixels stand 3:1 from it.
TEST(PanelIcons, HalfTheDrawnPixelsStand3To1FromBlackAndFromWhite) {
  struct Case {
    std::string what;
    int side;
    std::vector<std::uint8_t> rgba;
  };
  std::vector<Case> cases;
  for (const char* name : {"FORMICON", "MAINICON"})
    for (const IconImage& icon : ReadIcon(resources::Find(name)))
      if (icon.width <= 32) cases.push_back({name, icon.width, icon.pixels.rgba});
  for (int size : {16, 24, 32}) {
    const DecodedPng img = DecodePng(ReadFileBytes(
        std::string(BUZZMOTE_RESOURCES_DIR) + "/icons/buzzmote-" + std::to_string(size) + ".png"));
    cases.push_back({"launcher icon", size, img.rgba});
  }
  ASSERT_EQ(cases.size(), 13u) << "16, 20, 24, 28 and 32 in both icon files, and 3 launcher sizes";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + " at " + std::to_string(c.side));
    const PanelShares s = MeasurePanelContrast(c.rgba);
    EXPECT_GT(s.drawn, c.side * c.side / 4) << "a fly, not a speck";
    EXPECT_GE(s.on_black, 0.5);
    EXPECT_GE(s.on_white, 0.5);
  }
}

// The sum of each 2 x 2 block of a twice-sized image against the pixel of the 1x one: the
// mean difference per channel, premultiplied so that colour under clear pixels counts not.
double MeanDifferenceFromHalved(const std::vector<std::uint8_t>& large, int width, int height,
                                const std::vector<std::uint8_t>& small) {
  double sum = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int ch = 0; ch < 4; ++ch) {
        double block = 0;
        for (int j = 0; j < 2; ++j)
          for (int i = 0; i < 2; ++i) {
            const std::uint8_t* p = &large[((2 * y + j) * 2 * width + 2 * x + i) * 4];
            block += ch == 3 ? p[3] : p[ch] * p[3] / 255.0;
          }
        const std::uint8_t* q = &small[(y * width + x) * 4];
        sum += std::abs(block / 4 - (ch == 3 ? q[3] : q[ch] * q[3] / 255.0));
      }
  return sum / (width * height * 4.0);
}

TEST(LargeImages, ThePictureAtTwiceTheSizeIsTheSameDrawingWithTheScreenWhereTheButtonGoes) {
  const DecodedPng small = DecodePng(resources::Find("IMAGE1"));
  const DecodedPng img = DecodePng(resources::Find("IMAGE1@2x"));
  ASSERT_TRUE(img.error.empty()) << img.error;
  ASSERT_EQ(img.width, 256);
  ASSERT_EQ(img.height, 350);
  EXPECT_EQ(img.color_type, 6);
  for (auto [x, y] : {std::pair{0, 0}, {255, 0}, {0, 349}, {255, 349}})
    EXPECT_EQ(img.at(x, y)[3], 0) << x << "," << y;
  // The screen, 65..118 x 52..90 at 1x, covers exactly twice that, in the 1x screen's colour.
  int off = 0, frame_like_screen = 0;
  for (int y = 102; y <= 183; ++y)
    for (int x = 128; x <= 239; ++x) {
      const bool screen = x >= 130 && x <= 237 && y >= 104 && y <= 181;
      const bool same = std::memcmp(img.at(x, y), small.at(65, 52), 4) == 0;
      if (screen) off += !same;
      if (!screen && (x < 130 - 1 || x > 237 + 1 || y < 104 - 1 || y > 181 + 1))
        frame_like_screen += same;
    }
  EXPECT_EQ(off, 0);
  EXPECT_EQ(frame_like_screen, 0);
  const double diff = MeanDifferenceFromHalved(img.rgba, 128, 175, small.rgba);
  EXPECT_LT(diff, 4.0) << "halved, it is the 1x picture";
  EXPECT_GT(diff, 0.0) << "drawn afresh, not the 1x picture blown up";
}

TEST(LargeImages, TheGlyphAtTwiceTheSizeKeepsItsPaletteAndItsKeyColourInTheCorners) {
  const Bmp8 small = ReadBmp8(resources::Find("LIKEGLYPH"));
  const Bmp8 g = ReadBmp8(resources::Find("LIKEGLYPH@2x"));
  ASSERT_EQ(g.width, 98);
  ASSERT_EQ(g.height, 46);
  ASSERT_EQ(g.index.size(), 98u * 46);
  EXPECT_EQ(std::set(g.palette.begin(), g.palette.end()).size(), 60u);
  EXPECT_EQ(std::set(g.index.begin(), g.index.end()).size(), 60u);
  // The button takes the lower-left pixel's colour for clear: pure white, in the four
  // corners (2 x 2 each, the 1x corner pixel at twice the size) and nowhere else.
  const std::array<std::uint8_t, 3> white{255, 255, 255};
  EXPECT_EQ(g.palette[g.index[45 * 98]], white);
  int whites = 0, misplaced = 0;
  for (int y = 0; y < 46; ++y)
    for (int x = 0; x < 98; ++x) {
      const bool corner = (x < 2 || x >= 96) && (y < 2 || y >= 44);
      const bool is_white = g.palette[g.index[y * 98 + x]] == white;
      whites += is_white;
      misplaced += is_white != corner;
    }
  EXPECT_EQ(whites, 16);
  EXPECT_EQ(misplaced, 0);
  auto rgba = [](const Bmp8& b) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t i : b.index)
      out.insert(out.end(), {b.palette[i][0], b.palette[i][1], b.palette[i][2], 255});
    return out;
  };
  EXPECT_LT(MeanDifferenceFromHalved(rgba(g), 49, 23, rgba(small)), 12.0)
      << "halved, it is the 1x glyph";
}

// The installer's welcome and finish pages show this picture: a 164 x 314 bitmap that
// NSIS reads, uncompressed 24-bit, with nothing after the pixels.
TEST(InstallerPicture, IsA164By314Uncompressed24BitBitmap) {
  const std::vector<std::uint8_t> b =
      ReadFileBytes(std::string(BUZZMOTE_RESOURCES_DIR) + "/installer/welcome.bmp");
  ASSERT_GE(b.size(), 54u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(Le32(b, 2), b.size());
  EXPECT_EQ(Le32(b, 10), 54u) << "no colour table";
  EXPECT_EQ(Le32(b, 14), 40u) << "BITMAPINFOHEADER";
  EXPECT_EQ(Le32(b, 18), 164u);
  EXPECT_EQ(Le32(b, 22), 314u) << "bottom-up";
  EXPECT_EQ(Le16(b, 26), 1u);
  EXPECT_EQ(Le16(b, 28), 24u);
  EXPECT_EQ(Le32(b, 30), 0u) << "BI_RGB";
  EXPECT_EQ(b.size(), 54u + 164 * 3 * 314) << "rows of 492 bytes, already a multiple of 4";
  std::set<std::uint32_t> colours;
  for (std::size_t i = 54; i + 2 < b.size(); i += 3)
    colours.insert(b[i] | b[i + 1] << 8 | b[i + 2] << 16);
  EXPECT_GT(colours.size(), 500u) << "a picture, not a plain panel";
}

}  // namespace
}  // namespace buzzmote::testing
