// The PNG engine of the Windows build, on stb_image. stb_image checks no
// chunk CRC and no zlib checksum, so both are checked here first: damaged
// data is refused as libpng refuses it.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 4096
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "core/clFly/png_engine.h"
#include "core/component/error.h"

namespace buzzmote::clFly {

namespace {

constexpr std::size_t kSignatureSize = 8;

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xffffffffu;
  for (std::uint8_t b : bytes)
    c = kCrcTable[(c ^ b) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

std::uint32_t Adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kBase = 65521;
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : bytes) {
    a = (a + byte) % kBase;
    b = (b + a) % kBase;
  }
  return b << 16 | a;
}

[[noreturn]] void Invalid(const std::string& why) {
  throw Error("The png image is not valid: " + why);
}

// The most that an image of `side` by `side` pixels inflates to: rows of
// up to four 16-bit samples a pixel, each row led by its filter byte, and as
// much again for the smaller rows of an interlaced image's passes.
std::size_t MaxInflated(int side) {
  const std::size_t s = static_cast<std::size_t>(side);
  return 2 * s * (1 + s * 8);
}

// Compressed data never needs to be much larger than what it inflates to:
// stored blocks add five bytes to every 65,535, the stream a few more.
std::size_t MaxCompressed(int side) {
  const std::size_t inflated = MaxInflated(side);
  return inflated + (inflated / 65535 + 1) * 5 + 64;
}

// Walks the chunks up to IEND as libpng reads them: every chunk whole, the
// CRC of every critical one right (libpng warns about an ancillary chunk with
// a bad CRC and drops it, which changes no pixel here). Collects the image
// data, whose zlib checksum stb_image leaves unread, up to what an image of
// the largest side accepted can need.
void CheckChunks(std::span<const std::uint8_t> png, std::vector<std::uint8_t>& idat, int maxSide) {
  idat.clear();
  std::size_t at = kSignatureSize;
  for (;;) {
    if (png.size() - at < 8) Invalid("the data ends early");
    const std::uint32_t length = BigEndian32(&png[at]);
    if (length > 0x7fffffffu) Invalid("a chunk length is too large");
    if (png.size() - at - 8 < std::size_t{length} + 4) Invalid("the data ends early");
    const std::uint8_t* type = &png[at + 4];
    const auto typeAndData = png.subspan(at + 4, 4 + std::size_t{length});
    const bool critical = (type[0] & 0x20) == 0;
    if (critical && Crc32(typeAndData) != BigEndian32(&png[at + 8 + length])) {
      Invalid(std::string(reinterpret_cast<const char*>(type), 4) + ": CRC error");
    }
    if (std::memcmp(type, "IDAT", 4) == 0) {
      if (length > MaxCompressed(maxSide) - idat.size()) Invalid("too much image data");
      idat.insert(idat.end(), &png[at + 8], &png[at + 8] + length);
    }
    at += 12 + std::size_t{length};
    if (std::memcmp(type, "IEND", 4) == 0) return;
  }
}

// Inflates into a buffer of the size the image can need and no more: left to
// itself stb_image grows its buffer for as long as the data goes on, and a
// megabyte of zeros inflates to a gigabyte. stb_image inflates the same data
// again to decode it, to the same size.
void CheckInflatedData(const std::vector<std::uint8_t>& idat, int width, int height,
                       std::vector<std::uint8_t>& inflated) {
  if (idat.size() < 6 || idat.size() > INT_MAX) Invalid("no valid image data");
  const std::size_t room = MaxInflated(std::max(width, height)) + 1;
  inflated.resize(room);
  const int size = stbi_zlib_decode_buffer(
      reinterpret_cast<char*>(inflated.data()), static_cast<int>(room),
      reinterpret_cast<const char*>(idat.data()), static_cast<int>(idat.size()));
  if (size < 0) Invalid("the image data does not inflate to an image of its size");
  if (static_cast<std::size_t>(size) >= room) Invalid("too much image data");
  if (Adler32({inflated.data(), static_cast<std::size_t>(size)}) !=
      BigEndian32(&idat[idat.size() - 4])) {
    Invalid("incorrect data check");
  }
}

}  // namespace

void DecodeWithStb(std::span<const std::uint8_t> png, DecodedPng& out, int maxSide) {
  if (png.size() > INT_MAX) Invalid("too large");
  CheckChunks(png, out.compressed, maxSide);

  const auto* data = reinterpret_cast<const stbi_uc*>(png.data());
  const int size = static_cast<int>(png.size());
  int width = 0, height = 0, stored = 0;
  if (!stbi_info_from_memory(data, size, &width, &height, &stored)) Invalid(stbi_failure_reason());
  if (width > maxSide || height > maxSide) Invalid("Image width or height exceeds user limit");
  CheckInflatedData(out.compressed, width, height, out.inflated);
  // stb_image names channels, not PNG colour types: read the header's.
  const int colorType = png[25];
  const int channels = (colorType == 4 || colorType == 6) ? 4 : 3;
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(data, size, &width, &height, &stored, channels), &stbi_image_free);
  if (!pixels) Invalid(stbi_failure_reason());

  out.width = width;
  out.height = height;
  out.colorType = colorType;
  out.channels = channels;
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * std::size_t(channels);
  out.pixels.assign(pixels.get(), pixels.get() + bytes);
}

}  // namespace buzzmote::clFly
