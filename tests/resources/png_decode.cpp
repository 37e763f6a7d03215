/*
 * Decodes in-memory PNG bytes with libpng and also walks the raw chunk layout. DecodePng hands
 * libpng a Reader cursor through a custom read callback. libpng errors go through OnError, which
 * stores the message in the result's error string and longjmps back into DecodePng. PngChunks does
 * not use libpng: it splits the bytes into chunks after checking the signature.
 */
#include "png_decode.h"

#include <png.h>

#include <cstring>

namespace buzzmote::testing {
namespace {

// Cursor over the input that libpng carries as its io pointer; ReadBytes advances pos by each
// request.
struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  // png_error does not return: it reaches OnError, which longjmps, so the memcpy below never reads
  // past the span.
  if (r->pos + n > r->bytes.size()) png_error(png, "read past the end of the data");
  std::memcpy(out, r->bytes.data() + r->pos, n);
  r->pos += n;
}

// The error pointer is &out.error, given at png_create_read_struct, so the message lands in the
// returned DecodedPng.
void OnError(png_structp png, png_const_charp msg) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = msg;
  png_longjmp(png, 1);
}

// Warnings are dropped so that they neither print nor fail the decode.
void OnWarning(png_structp, png_const_charp) {}

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

}  // namespace

DecodedPng DecodePng(std::span<const std::uint8_t> bytes) {
  DecodedPng out;
  Reader reader{bytes};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &out.error, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    out.error = "libpng: out of memory";
    return out;
  }
  std::vector<png_bytep> rows;
  // Every libpng error after this point jumps here; rgba is cleared so a half-filled image is
  // never returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    out.rgba.clear();
    if (out.error.empty()) out.error = "libpng failed";
    return out;
  }
  png_set_read_fn(png, &reader, ReadBytes);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.bit_depth = png_get_bit_depth(png, info);
  out.color_type = png_get_color_type(png, info);
  out.interlace = png_get_interlace_type(png, info);
  // Other formats come back with their header fields set, empty rgba and an empty error.
  if (out.bit_depth != 8 || out.color_type != PNG_COLOR_TYPE_RGBA) {
    // Only 8-bit RGBA is decoded; the caller checks the header fields.
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
  }
  // Interlace handling must be set before png_read_update_info so that png_read_image fills whole
  // rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  rows.resize(out.height);
  // Each row pointer aims into out.rgba at a stride of width * 4 bytes, so libpng writes straight
  // into the result.
  for (int y = 0; y < out.height; ++y)
    rows[y] = out.rgba.data() + static_cast<std::size_t>(y) * out.width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

std::vector<PngChunk> PngChunks(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<PngChunk> chunks;
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return chunks;
  std::size_t pos = 8;
  // Each chunk takes 12 bytes besides its data: a 4-byte length, a 4-byte type and a 4-byte CRC
  // that is not checked.
  while (pos + 12 <= bytes.size()) {
    const std::uint32_t len = Be32(bytes.data() + pos);
    // Written as a subtraction so a huge length cannot overflow; a truncated chunk ends the walk
    // and is left out.
    if (len > bytes.size() - pos - 12) break;
    chunks.push_back({std::string(reinterpret_cast<const char*>(bytes.data() + pos + 4), 4),
                      bytes.subspan(pos + 8, len)});
    pos += 12 + len;
  }
  return chunks;
}

}  // namespace buzzmote::testing
