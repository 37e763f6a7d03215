/*
 * Builds PNG files in memory with libpng's writer from a PngSpec. MakePng checks that there are
 * enough samples, points a row pointer into a private copy of them and turns the RGB triples into
 * palette entries. Write then streams the header, optional palette and transparency, the rows and
 * the end chunk into a byte vector through Append. When libpng fails it jumps back to Write's
 * setjmp, so Write returns false and MakePng frees the write structures and throws. SolidRgba
 * repeats one pixel into a spec of the default colour type 6.
 */
#include "tests/clFly/png_maker.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

namespace buzzmote::clFly::testing {

namespace {

// Write callback: the io pointer set by png_set_write_fn is the output vector, so each block
// libpng emits is appended to it.
void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// Output goes to memory, so there is nothing to flush.
void Flush(png_structp) {}

// Samples per pixel for each PNG colour type; type 6 and any unknown type fall to the default of
// 4.
int Channels(int colorType) {
  switch (colorType) {
    case 0:
      return 1;
    case 2:
      return 3;
    case 3:
      return 1;
    case 4:
      return 2;
    default:
      return 4;
  }
}

// Only trivially destructible locals here: libpng errors jump back into it.
bool Write(png_structp png, png_infop info, const PngSpec& spec, png_bytepp rows,
           std::vector<std::uint8_t>* out, png_colorp palette, int paletteSize) {
  // A nonzero return means libpng hit an error and jumped back here.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, Append, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width),
               static_cast<png_uint_32>(spec.height), spec.bitDepth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (paletteSize > 0) png_set_PLTE(png, info, palette, paletteSize);
  if (!spec.transparency.empty()) {
    if (spec.colorType == 3) {
      png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()),
                   nullptr);
    } else {
      png_color_16 colour{};
      // One tRNS value serves grey (first byte) or RGB (three bytes, missing ones taken as 0).
      colour.gray = colour.red = spec.transparency[0];
      colour.green = spec.transparency.size() > 1 ? spec.transparency[1] : 0;
      colour.blue = spec.transparency.size() > 2 ? spec.transparency[2] : 0;
      png_set_tRNS(png, info, nullptr, 1, &colour);
    }
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> MakePng(const PngSpec& spec) {
  // For 16-bit RGB at width 9 this gives 9*3*16/8 = 54 bytes per row.
  const std::size_t rowBytes = static_cast<std::size_t>(spec.width) *
                               static_cast<std::size_t>(Channels(spec.colorType)) *
                               static_cast<std::size_t>(spec.bitDepth) / 8;
  if (spec.samples.size() < rowBytes * static_cast<std::size_t>(spec.height)) {
    throw std::invalid_argument("MakePng: too few samples");
  }
  // libpng takes non-const row pointers, so the rows point into a copy rather than into the spec.
  std::vector<std::uint8_t> samples = spec.samples;
  std::vector<png_bytep> rows(static_cast<std::size_t>(spec.height));
  for (std::size_t y = 0; y < rows.size(); ++y)
    rows[y] = samples.data() + y * rowBytes;
  std::vector<png_color> palette;
  // A trailing partial triple is dropped.
  for (std::size_t i = 0; i + 2 < spec.paletteRgb.size(); i += 3)
    palette.push_back({spec.paletteRgb[i], spec.paletteRgb[i + 1], spec.paletteRgb[i + 2]});

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<std::uint8_t> out;
  const bool ok =
      png && info &&
      Write(png, info, spec, rows.data(), &out, palette.data(), static_cast<int>(palette.size()));
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error("MakePng: libpng refused the image");
  return out;
}

std::vector<std::uint8_t> SolidRgba(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                    std::uint8_t a) {
  PngSpec spec{.width = w, .height = h};
  for (int i = 0; i < w * h; ++i)
    spec.samples.insert(spec.samples.end(), {r, g, b, a});
  return MakePng(spec);
}

}  // namespace buzzmote::clFly::testing
