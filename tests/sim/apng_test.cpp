// The animated PNG: a valid chunk stream that libpng reads, frames as the
// rectangles that changed, unchanged frames folded into longer delays.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "backends/sim/apng.h"

namespace buzzmote::sim {
namespace {

namespace fs = std::filesystem;

struct Chunk {
  std::string type;
  std::string data;
};

// Reads a big-endian 32-bit value at the offset. Bytes are cast to unsigned char so those of 0x80
// and above do not sign-extend, and the top byte is widened before the 24-bit shift.
std::uint32_t Be32(std::string_view s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<unsigned char>(s[at + 1]) << 16 | static_cast<unsigned char>(s[at + 2]) << 8 |
         static_cast<unsigned char>(s[at + 3]);
}

// The chunks of a PNG file, each CRC checked.
std::vector<Chunk> Chunks(const std::string& file) {
  std::vector<Chunk> out;
  EXPECT_EQ(file.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // Each chunk is a 4-byte length n, a 4-byte type, n data bytes and a 4-byte CRC, 12 + n in all;
  // the loop stops when fewer than 12 bytes remain.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    std::uint32_t n = Be32(file, at);
    Chunk c{file.substr(at + 4, 4), file.substr(at + 8, n)};
    // The CRC covers the type and the data, n + 4 bytes from the type on.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(file.data() + at + 4), n + 4);
    EXPECT_EQ(Be32(file, at + 8 + n), crc) << c.type;
    out.push_back(std::move(c));
    at += 12 + n;
  }
  return out;
}

// Red is r, green 20 and alpha opaque; blue is the pixel's index truncated to 8 bits, so pixel 300
// gets 44.
Frame Solid(platform::Size size, std::uint8_t r) {
  Frame f{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size.width) * size.height * 4)};
  for (std::size_t i = 0; i < f.rgba.size(); i += 4) {
    f.rgba[i] = r;
    f.rgba[i + 1] = 20;
    f.rgba[i + 2] = static_cast<std::uint8_t>(i / 4);  // varies, to exercise the row filter
    f.rgba[i + 3] = 255;
  }
  return f;
}

class Apng : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid keeps concurrent test processes from sharing the file; fs::remove in TearDown
    // returns false rather than failing when the file is missing.
    path = fs::temp_directory_path() / ("buzzmote-apng-" + std::to_string(::getpid()) + ".png");
  }
  void TearDown() override { fs::remove(path); }
  std::string Read() {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path path;
};

TEST_F(Apng, FramesAreChangedRectanglesWithTheirDelays) {
  platform::Size size{16, 8};
  auto made = ApngWriter::Create(path.string(), size, 25);
  ASSERT_EQ(made.index(), 0u);
  auto& writer = *std::get<0>(made);
  Frame a = Solid(size, 1);
  Frame b = a;
  // A pixel's red byte is at (y * width + x) * 4.
  b.rgba[(3 * 16 + 5) * 4] = 99;  // one pixel at (5, 3)
  b.rgba[(6 * 16 + 9) * 4] = 99;  // and one at (9, 6)
  // The three identical frames fold into one with delay 3. b and the final a each become the
  // rectangle spanning both changed pixels, x 5 to 9 and y 3 to 6, so 5 by 4 at (5, 3) with delay
  // 1.
  writer.Add(a);
  writer.Add(a);
  writer.Add(a);
  writer.Add(b);
  writer.Add(a);
  EXPECT_FALSE(fs::exists(path));  // nothing in place until it is complete
  ASSERT_EQ(writer.Finish(), std::nullopt);

  std::vector<Chunk> chunks = Chunks(Read());
  std::vector<std::string> types;
  for (const Chunk& c : chunks)
    types.push_back(c.type);
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "acTL", "fcTL", "IDAT", "fcTL", "fdAT", "fcTL",
                                             "fdAT", "IEND"}));
  EXPECT_EQ(Be32(chunks[1].data, 0), 3u);  // frames
  EXPECT_EQ(Be32(chunks[1].data, 4), 0u);  // plays for ever
  // Sequence numbers run across the fcTL and fdAT chunks, and IDAT takes none: fcTL 0, fcTL 1,
  // fdAT 2, fcTL 3, fdAT 4.
  struct Fctl {
    std::uint32_t seq, w, h, x, y, delay;
  } expected[] = {{0, 16, 8, 0, 0, 3}, {1, 5, 4, 5, 3, 1}, {3, 5, 4, 5, 3, 1}};
  int k = 0;
  for (const Chunk& c : chunks) {
    if (c.type != "fcTL") continue;
    const Fctl& e = expected[k++];
    EXPECT_EQ(Be32(c.data, 0), e.seq);
    EXPECT_EQ(Be32(c.data, 4), e.w);
    EXPECT_EQ(Be32(c.data, 8), e.h);
    EXPECT_EQ(Be32(c.data, 12), e.x);
    EXPECT_EQ(Be32(c.data, 16), e.y);
    // The delay numerator is bytes 20 and 21, big-endian; only the denominator's low byte 23 is
    // checked, since 25 fits in it.
    EXPECT_EQ(static_cast<std::uint32_t>(static_cast<unsigned char>(c.data[20]) << 8 |
                                         static_cast<unsigned char>(c.data[21])),
              e.delay);
    EXPECT_EQ(static_cast<unsigned char>(c.data[23]), 25);  // delay denominator: fps
  }
  EXPECT_EQ(Be32(chunks[5].data, 0), 2u);  // fdAT shares the sequence
}

TEST_F(Apng, StillImageReadsBackAsTheFirstFrame) {
  platform::Size size{7, 5};
  auto made = ApngWriter::Create(path.string(), size, 10);
  ASSERT_EQ(made.index(), 0u);
  Frame a = Solid(size, 200);
  std::get<0>(made)->Add(a);
  ASSERT_EQ(std::get<0>(made)->Finish(), std::nullopt);

  // With a single frame added, the image libpng's simplified reader returns must equal it; the
  // RGBA buffer is 7 * 5 * 4 = 140 bytes.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(image.width, 7u);
  EXPECT_EQ(image.height, 5u);
  EXPECT_EQ(pixels, a.rgba);
}

TEST_F(Apng, AbandonedWriterLeavesNoFile) {
  {
    // The writer is destroyed without Finish when this block ends.
    auto made = ApngWriter::Create(path.string(), {4, 4}, 25);
    ASSERT_EQ(made.index(), 0u);
    std::get<0>(made)->Add(Solid({4, 4}, 1));
  }
  EXPECT_FALSE(fs::exists(path));
  // No temporary file named after the target with .tmp may remain in the folder either.
  for (const auto& e : fs::directory_iterator(path.parent_path())) {
    EXPECT_EQ(e.path().filename().string().find(path.filename().string() + ".tmp"),
              std::string::npos);
  }
}

TEST_F(Apng, UnwritableFolderIsReported) {
  auto made = ApngWriter::Create("/nonexistent-folder/x.png", {4, 4}, 25);
  ASSERT_EQ(made.index(), 1u);
  // Create reports failure as the variant's second alternative: the path, a colon and the system's
  // error text.
  EXPECT_EQ(std::get<1>(made), "/nonexistent-folder/x.png: No such file or directory");
}

}  // namespace
}  // namespace buzzmote::sim
