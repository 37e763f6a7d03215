/*
 * Writes icon and bitmap files byte by byte, every integer little-endian through Put16 and Put32.
 * EncodeIco encodes each image's body first, a PNG for 256 pixels and a header, pixels and mask
 * otherwise, so the directory after the 6-byte header can name each body's size and offset. The
 * two BMP encoders write a 14-byte file header, the shared 40-byte info header, a colour table for
 * 8 bits, then rows bottom-up, each padded to a multiple of four bytes.
 */
#include "bitmap_files.h"

#include <stdexcept>

#include "png_file.h"

namespace artgen {
namespace {

// Low byte first.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A 40-byte info header: size, width, height, planes, bits, no compression, image bytes, two zero
// resolutions, colours used, and zero for important colours.
void PutInfoHeader(std::vector<std::uint8_t>& out, int width, int height, int bits,
                   std::uint32_t image_bytes, std::uint32_t colors) {
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(height));
  Put16(out, 1);  // planes
  Put16(out, static_cast<std::uint32_t>(bits));
  Put32(out, 0);  // BI_RGB
  Put32(out, image_bytes);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, colors);
  Put32(out, 0);
}

// The image as an icon directory entry's data: header, bottom-up BGRA, then the mask,
// whose set bits mark the fully transparent pixels for programs that ignore alpha.
std::vector<std::uint8_t> IconBitmap(const Image& img) {
  // Mask rows are padded to 32 bits: width 16 needs 4 bytes, width 33 needs 8.
  const int mask_stride = ((img.width + 31) / 32) * 4;
  const auto xor_bytes = static_cast<std::uint32_t>(img.width * img.height * 4);
  const auto and_bytes = static_cast<std::uint32_t>(mask_stride * img.height);
  std::vector<std::uint8_t> out;
  // The height is doubled because an icon entry counts the colour rows and the mask rows together.
  // Example: 32 by 32 gives 4096 pixel bytes plus 128 mask bytes.
  PutInfoHeader(out, img.width, img.height * 2, 32, xor_bytes + and_bytes, 0);
  for (int y = img.height - 1; y >= 0; --y)
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t* p = img.at(x, y);
      // RGBA in, BGRA out.
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  for (int y = img.height - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(mask_stride, 0);
    for (int x = 0; x < img.width; ++x)
      if (img.at(x, y)[3] == 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodeIco(const std::vector<Image>& images) {
  std::vector<std::uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);  // icon
  Put16(out, static_cast<std::uint32_t>(images.size()));
  std::vector<std::vector<std::uint8_t>> bodies;
  for (const Image& img : images) {
    if (img.width < 1 || img.width > 256 || img.height < 1 || img.height > 256)
      throw std::invalid_argument("EncodeIco: icon images are 1 to 256 pixels square");
    // Windows reads a 256-pixel entry as PNG (as its own icons hold it), which keeps the
    // file a tenth of the size; the smaller ones stay bitmaps, which every reader takes.
    bodies.push_back(img.width == 256 ? EncodePng(img.width, img.height, img.rgba, {})
                                      : IconBitmap(img));
  }
  // Bodies start after the 6-byte header and a 16-byte entry per image: three images put the first
  // at 54.
  auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    out.push_back(static_cast<std::uint8_t>(images[i].width & 0xFF));  // 256 is written as 0
    out.push_back(static_cast<std::uint8_t>(images[i].height & 0xFF));
    out.push_back(0);  // no palette
    out.push_back(0);
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits per pixel
    Put32(out, static_cast<std::uint32_t>(bodies[i].size()));
    Put32(out, offset);
    offset += static_cast<std::uint32_t>(bodies[i].size());
  }
  for (const auto& b : bodies)
    out.insert(out.end(), b.begin(), b.end());
  return out;
}

std::vector<std::uint8_t> EncodeBmp8(const PaletteImage& img) {
  if (img.palette.empty() || img.palette.size() > 256 ||
      img.index.size() != static_cast<std::size_t>(img.width) * img.height)
    throw std::invalid_argument("EncodeBmp8: bad palette image");
  // Example: width 5 gives rows of 8 bytes, 3 of them padding.
  const int stride = (img.width + 3) / 4 * 4;
  const auto pixel_bytes = static_cast<std::uint32_t>(stride * img.height);
  const auto table = static_cast<std::uint32_t>(img.palette.size() * 4);
  // 14-byte file header, 40-byte info header, then 4 bytes per palette colour.
  const std::uint32_t offset = 14 + 40 + table;
  std::vector<std::uint8_t> out = {'B', 'M'};
  Put32(out, offset + pixel_bytes);
  Put32(out, 0);
  Put32(out, offset);
  PutInfoHeader(out, img.width, img.height, 8, pixel_bytes,
                static_cast<std::uint32_t>(img.palette.size()));
  for (const auto& c : img.palette)
    out.insert(out.end(), {c[2], c[1], c[0], 0});
  for (int y = img.height - 1; y >= 0; --y) {
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t i = img.index[static_cast<std::size_t>(y) * img.width + x];
      // An index past the palette throws, and the partly written output is discarded with it.
      if (i >= img.palette.size())
        throw std::invalid_argument("EncodeBmp8: index past the palette");
      out.push_back(i);
    }
    out.insert(out.end(), stride - img.width, 0);
  }
  return out;
}

std::vector<std::uint8_t> EncodeBmp24(const Image& img) {
  if (img.width < 1 || img.height < 1 ||
      img.rgba.size() != static_cast<std::size_t>(img.width) * img.height * 4)
    throw std::invalid_argument("EncodeBmp24: bad image");
  // Example: width 5 takes 15 bytes of pixels, padded to 16.
  const int stride = (img.width * 3 + 3) / 4 * 4;
  const auto pixel_bytes = static_cast<std::uint32_t>(stride * img.height);
  const std::uint32_t offset = 14 + 40;
  std::vector<std::uint8_t> out = {'B', 'M'};
  Put32(out, offset + pixel_bytes);
  Put32(out, 0);
  Put32(out, offset);
  PutInfoHeader(out, img.width, img.height, 24, pixel_bytes, 0);
  for (int y = img.height - 1; y >= 0; --y) {
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t* p = img.at(x, y);
      if (p[3] != 255) throw std::invalid_argument("EncodeBmp24: the image is not opaque");
      out.insert(out.end(), {p[2], p[1], p[0]});
    }
    out.insert(out.end(), stride - img.width * 3, 0);
  }
  return out;
}

}  // namespace artgen
