// Every one of the 88 embedded sprites, read back through the lookup and decoded with
// libpng: file layout, pixel counts, margins, where the body is and which way it points.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "png_decode.h"
#include "resources/resources.h"
#include "sprite_metrics.h"
#include "sprite_table.h"

namespace buzzmote::testing {
namespace {

// Copies the bytes one for one, so embedded zero bytes stay and take part in comparisons with
// std::string(s, n).
std::string Text(std::span<const std::uint8_t> b) {
  return {b.begin(), b.end()};
}

// The parameter is a sprite name, and bytes_ is looked up when the fixture is built.
class SpriteTest : public ::testing::TestWithParam<std::string> {
 protected:
  std::span<const std::uint8_t> bytes_ = resources::Find(GetParam());
  int direction() const {
    const std::string& n = GetParam();
    // Names are "d_f" or "Ld_f" as CrawlName and GroomName build them, so "L7_3" gives 7; only a
    // single-digit direction reads right.
    return n[0] == 'L' ? n[1] - '0' : n[0] - '0';
  }
};

TEST_P(SpriteTest, ChunksAreExactlyHeaderTextXmpOneDataEnd) {
  ASSERT_FALSE(bytes_.empty());
  const std::vector<PngChunk> chunks = PngChunks(bytes_);
  std::vector<std::string> types;
  // Starts at the 8 signature bytes; each chunk then adds 12 plus its data, so the total equals
  // the size only if PngChunks used every byte.
  std::size_t total = 8;
  for (const PngChunk& c : chunks) {
    types.push_back(c.type);
    total += 12 + c.data.size();
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "tEXt", "iTXt", "IDAT", "IEND"}));
  EXPECT_EQ(total, bytes_.size()) << "nothing may follow IEND";
  EXPECT_GE(bytes_.size(), 3900u);
  EXPECT_LE(bytes_.size(), 4700u);
  // Comes after the softer checks so that a wrong chunk list is reported in full before
  // chunks[0..2] are indexed.
  ASSERT_EQ(chunks.size(), 5u);

  const auto ihdr = chunks[0].data;
  ASSERT_EQ(ihdr.size(), 13u);
  // Width and height are each 4 big-endian bytes.
  EXPECT_EQ(Text(ihdr.subspan(0, 8)), std::string("\0\0\0\x3c\0\0\0\x3c", 8)) << "60 x 60";
  EXPECT_EQ(ihdr[8], 8) << "bit depth";
  EXPECT_EQ(ihdr[9], 6) << "colour type RGBA";
  EXPECT_EQ(ihdr[10], 0) << "compression";
  EXPECT_EQ(ihdr[11], 0) << "filter method";
  EXPECT_EQ(ihdr[12], 0) << "interlace";

  const std::string text = Text(chunks[1].data);
  // The keyword and its zero separator are compared as 9 bytes.
  EXPECT_EQ(text.substr(0, 9), std::string("Software\0", 9));
  EXPECT_NE(text.find("artgen"), std::string::npos) << text;

  const std::string xmp = Text(chunks[2].data);
  EXPECT_EQ(xmp.substr(0, 18), std::string("XML:com.adobe.xmp\0", 18));
  EXPECT_NE(xmp.find("<?xpacket begin="), std::string::npos);
  EXPECT_NE(xmp.find("xmpMM:DocumentID=\"xmp.did:"), std::string::npos);
  EXPECT_NE(xmp.find("xmpMM:InstanceID=\"xmp.iid:"), std::string::npos);
}

TEST_P(SpriteTest, DecodesTo60By60StraightRgba) {
  const DecodedPng img = DecodePng(bytes_);
  ASSERT_TRUE(img.error.empty()) << img.error;
  EXPECT_EQ(img.width, 60);
  EXPECT_EQ(img.height, 60);
  EXPECT_EQ(img.bit_depth, 8);
  EXPECT_EQ(img.color_type, 6);
  EXPECT_EQ(img.interlace, 0);
  // Premultiplied colour never exceeds its alpha; the pale wings over nothing do.
  int brighter_than_alpha = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t* p = img.at(x, y);
      // Counts partly transparent pixels whose brightest channel exceeds alpha; premultiplied data
      // cannot have one, so more than 20 shows straight alpha.
      if (p[3] > 0 && p[3] < 255 && std::max({p[0], p[1], p[2]}) > p[3]) ++brighter_than_alpha;
    }
  EXPECT_GT(brighter_than_alpha, 20) << "colour looks premultiplied";
}

TEST_P(SpriteTest, PixelCountsMarginsAndBodyCentre) {
  const DecodedPng img = DecodePng(bytes_);
  ASSERT_EQ(img.width, 60);
  const SpriteMetrics m = Measure(img);
  EXPECT_GE(m.opaque, 160);
  EXPECT_LE(m.opaque, 185);
  EXPECT_GE(m.partial, 698);
  EXPECT_LE(m.partial, 834);
  ASSERT_FALSE(m.visible.empty());
  EXPECT_GE(m.visible.x0, 2) << "two clear columns on the left";
  EXPECT_GE(m.visible.y0, 2) << "two clear rows at the top";
  EXPECT_LE(m.visible.x1, 49) << "ten clear columns on the right";
  EXPECT_LE(m.visible.y1, 54) << "five clear rows at the bottom";
  // Centre of the 60-pixel square is 29.5; the body sits up to 4 left of it.
  EXPECT_GE(m.body_x, 25.5);
  EXPECT_LE(m.body_x, 29.5);
  EXPECT_GE(m.body_y, 27.5);
  EXPECT_LE(m.body_y, 31.5);
}

TEST_P(SpriteTest, HeadPointsAlongTheDirectionsBearing) {
  const DecodedPng img = DecodePng(bytes_);
  ASSERT_EQ(img.width, 60);
  const SpriteMetrics m = Measure(img);
  // The bearing is turned toward the eye centre, so without eye pixels the direction check would
  // mean nothing.
  ASSERT_GE(m.eye_pixels, 6) << "the red-violet eyes mark the head";
  EXPECT_LE(BearingError(m.bearing, kDrawnBearing[direction()]), 10.0)
      << "measured " << m.bearing << " degrees";
}

std::string ParamName(const ::testing::TestParamInfo<std::string>& info) {
  // The sprite name becomes the test suffix, and names hold only letters, digits and underscores.
  return info.param;
}

INSTANTIATE_TEST_SUITE_P(AllSprites, SpriteTest, ::testing::ValuesIn(AllSpriteNames()), ParamName);

TEST(SpriteMetadata, DocumentAndInstanceIdsDifferBetweenSprites) {
  std::set<std::string> ids;
  for (const std::string& name : AllSpriteNames()) {
    const std::vector<PngChunk> chunks = PngChunks(resources::Find(name));
    ASSERT_EQ(chunks.size(), 5u) << name;
    const std::string xmp = Text(chunks[2].data);
    for (const char* key : {"xmpMM:DocumentID=\"", "xmpMM:InstanceID=\""}) {
      const std::size_t at = xmp.find(key);
      ASSERT_NE(at, std::string::npos) << name;
      const std::size_t start = at + std::string(key).size();
      // If no closing quote follows, find gives npos and substr takes the rest of the packet.
      ids.insert(xmp.substr(start, xmp.find('"', start) - start));
    }
  }
  // Two ids per sprite in a set means every id is distinct, across sprites and between a sprite's
  // own document and instance ids.
  EXPECT_EQ(ids.size(), 2 * AllSpriteNames().size());
}

}  // namespace
}  // namespace buzzmote::testing
