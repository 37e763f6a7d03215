#include "core/clFly/sprite_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "core/component/error.h"

namespace buzzmote::clFly {

namespace {

constexpr const char* kNotFound = "The png image could not be loaded from the resource ID.";

struct PngInput {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  char error[200] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
  std::strncpy(input->error, message ? message : "unknown error", sizeof input->error - 1);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadInput(png_structp png, png_bytep out, png_size_t count) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (count > input->size - input->at) png_error(png, "the data ends early");
  std::memcpy(out, input->data + input->at, count);
  input->at += count;
}

// libpng's read and info structures, released however the decode ends.
class PngReader {
 public:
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
  png_set_user_limits(png, SpriteDecoder::kMaxSide, SpriteDecoder::kMaxSide);
  png_set_chunk_malloc_max(png, SpriteDecoder::kMaxChunkBytes);
  png_set_chunk_cache_max(png, SpriteDecoder::kMaxAncillaryChunks);
  png_read_info(png, info);
  header.colorType = png_get_color_type(png, info);
  // Everything arrives as 8-bit red, green, blue (and alpha where the image
  // has it); no gamma is applied, so the samples are used as stored.
  png_set_strip_16(png);
  png_set_packing(png);
  if (header.colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (header.colorType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
  if (!(header.colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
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
  if (png.size() < 8 || png_sig_cmp(png.data(), 0, 8) != 0) {
    throw Error("The png image is not valid: it does not start with the PNG signature");
  }
  CheckChunkSizes(png);
  PngInput input{png.data(), png.size(), 0, {}};
  PngReader reader(input);
  auto invalid = [&input] {
    return Error(std::string("The png image is not valid: ") + input.error);
  };

  PngHeader header;
  if (!ReadHeader(reader, header)) throw invalid();
  const bool rgbOrRgba = header.channels == 3 || header.channels == 4;
  if (!rgbOrRgba || header.rowBytes != header.width * header.channels) {
    throw Error("The png image is not valid: unsupported pixel layout");
  }

  const std::size_t rowBytes = header.rowBytes;
  rowBuffer_.resize(rowBytes * header.height);
  rowPointers_.resize(header.height);
  for (png_uint_32 y = 0; y < header.height; ++y)
    rowPointers_[y] = rowBuffer_.data() + y * rowBytes;
  if (!ReadImage(reader, rowPointers_.data())) throw invalid();

  width_ = static_cast<int>(header.width);
  height_ = static_cast<int>(header.height);
  colorType_ = header.colorType;
  const std::size_t pixels = std::size_t{header.width} * header.height;
  rgb_.resize(pixels * 3);
  // A transparency chunk of a grey, truecolour or palette image can come out
  // as a fourth channel; only images that carry alpha themselves keep it.
  alpha_.resize(HasAlpha() ? pixels : 0);
  const std::uint8_t* in = rowBuffer_.data();
  for (std::size_t i = 0; i < pixels; ++i, in += header.channels) {
    std::memcpy(&rgb_[i * 3], in, 3);
    if (HasAlpha()) alpha_[i] = in[3];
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
