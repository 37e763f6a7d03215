// Writes 8-bit RGBA PNG files with exactly the chunks IHDR, tEXt, iTXt, IDAT, IEND.
// The encoder is our own (zlib for the deflate stream) so that the bytes depend only on the
// pixels and the metadata, not on a PNG library's choice of filters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

struct PngMetadata {
  std::string software;  // tEXt "Software"
  std::string xmp;       // iTXt "XML:com.adobe.xmp"; empty for none
};

std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba,
                                    const PngMetadata& meta);

// An XMP packet naming the tool, with document and instance ids derived from `key`.
std::string XmpPacket(const std::string& tool, const std::string& key);

}  // namespace artgen
