/*
 * Decodes PNG bytes held in memory with libpng into DecodedPng as 8-bit RGB or RGBA rows. A
 * PngInput feeds libpng through ReadInput and keeps the text of any error. PngReader owns libpng's
 * two structures. ReadHeader sets up the transforms and reads the layout they produce, and
 * ReadImage then fills row pointers into out.pixels. libpng reports failure by a long jump: the
 * two reading functions catch it with setjmp and return false, and DecodeWithLibpng turns that
 * into Error.
 */
#include "core/clFly/png_engine.h"
#include "core/clFly/sprite_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "core/component/error.h"

namespace buzzmote::clFly {

namespace {

struct PngInput {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  // OnPngError fills this buffer. The copy stops one byte short of the end of a zeroed buffer, so
  // the text stays terminated.
  char error[200] = {};
};

// This must not return to libpng. It stores the message, then jumps back to the setjmp of
// whichever function was reading.
void OnPngError(png_structp png, png_const_charp message) {
  auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
  std::strncpy(input->error, message ? message : "unknown error", sizeof input->error - 1);
  png_longjmp(png, 1);
}

// Warnings are dropped and do not stop the decode.
void OnPngWarning(png_structp, png_const_charp) {}

void ReadInput(png_structp png, png_bytep out, png_size_t count) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  // at never passes size, so the subtraction cannot wrap. A read past the end becomes a libpng
  // error instead of a copy out of bounds.
  if (count > input->size - input->at) png_error(png, "the data ends early");
  std::memcpy(out, input->data + input->at, count);
  input->at += count;
}

// libpng's read and info structures, released however the decode ends.
class PngReader {
 public:
  // libpng keeps the address of input for reads and errors, so input must outlive the reader. If
  // either structure cannot be made, both are released before the throw.
  explicit PngReader(PngInput& input) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, OnPngError, OnPngWarning);
    if (png_) info_ = png_create_info_struct(png_);
    if (!png_ || !info_) {
      png_destroy_read_struct(&png_, &info_, nullptr);
      throw Error("Not enough memory to decode a png image");
    }
    png_set_read_fn(png_, &input, ReadInput);
  }
  ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int colorType = 0;
  int channels = 0;
  std::size_t rowBytes = 0;
};

// libpng reports errors by a long jump back into these two frames, so they
// hold nothing that needs destroying.
bool ReadHeader(const PngReader& reader, PngHeader& header) {
  png_structp png = reader.png();
  png_infop info = reader.info();
  if (setjmp(png_jmpbuf(png))) return false;
  // This is set before png_read_info, so an image wider or taller than kMaxSide is refused from
  // its header, before any rows are allocated.
  png_set_user_limits(png, SpriteDecoder::kMaxSide, SpriteDecoder::kMaxSide);
  png_read_info(png, info);
  header.colorType = png_get_color_type(png, info);
  // Everything arrives as 8-bit red, green, blue (and alpha where the image
  // has it); no gamma is applied, so the samples are used as stored.
  png_set_strip_16(png);
  png_set_packing(png);
  if (header.colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (header.colorType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
  // Grey images with or without alpha become RGB; grey with alpha comes out with four channels.
  if (!(header.colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  // This makes the channel count and row bytes read below describe the transformed rows rather
  // than the stored ones.
  png_read_update_info(png, info);
  header.width = png_get_image_width(png, info);
  header.height = png_get_image_height(png, info);
  header.channels = png_get_channels(png, info);
  header.rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool ReadImage(const PngReader& reader, png_bytepp rows) {
  png_structp png = reader.png();
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

void DecodeWithLibpng(std::span<const std::uint8_t> png, DecodedPng& out) {
  PngInput input{png.data(), png.size(), 0, {}};
  PngReader reader(input);
  auto invalid = [&input] {
    return Error(std::string("The png image is not valid: ") + input.error);
  };

  PngHeader header;
  if (!ReadHeader(reader, header)) throw invalid();
  const bool rgbOrRgba = header.channels == 3 || header.channels == 4;
  // Only tightly packed 8-bit rows pass. For example, a 60-pixel RGBA row must be 60 × 4 = 240
  // bytes.
  if (!rgbOrRgba || header.rowBytes != header.width * header.channels) {
    throw Error("The png image is not valid: unsupported pixel layout");
  }

  const std::size_t rowBytes = header.rowBytes;
  out.pixels.resize(rowBytes * header.height);
  out.rows.resize(header.height);
  // The row pointers are set after the resize, which may move the pixel buffer.
  for (png_uint_32 y = 0; y < header.height; ++y)
    out.rows[y] = out.pixels.data() + y * rowBytes;
  if (!ReadImage(reader, out.rows.data())) throw invalid();

  // The image's size and type are written only after the whole image has been read.
  out.width = static_cast<int>(header.width);
  out.height = static_cast<int>(header.height);
  out.colorType = header.colorType;
  out.channels = header.channels;
}

}  // namespace buzzmote::clFly
