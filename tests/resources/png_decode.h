// Decoding the embedded PNG bytes with libpng, and reading their chunk layout, for the tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace buzzmote::testing {

struct DecodedPng {
  int width = 0;
  int height = 0;
  int bit_depth = 0;
  int color_type = 0;
  int interlace = 0;
  std::vector<std::uint8_t> rgba;  // as stored, straight alpha
  std::string error;               // non-empty when libpng refused the bytes

  const std::uint8_t* at(int x, int y) const { return rgba.data() + (y * width + x) * 4; }
};

DecodedPng DecodePng(std::span<const std::uint8_t> bytes);

struct PngChunk {
  std::string type;
  std::span<const std::uint8_t> data;
};

// The chunks after the signature, in file order; empty when the signature is wrong.
std::vector<PngChunk> PngChunks(std::span<const std::uint8_t> bytes);

}  // namespace buzzmote::testing
