// The artwork linked into the executable: the 88 fly sprites ("1_1" .. "8_6",
// "L1_1" .. "L8_5", PNG files), the program's icon "MAINICON" and the settings window's
// icon "FORMICON" (.ico files), its picture "IMAGE1" (PNG) and the like glyph "LIKEGLYPH"
// (8-bit BMP file). The sprites, the picture and the glyph come drawn at twice the size too,
// under the same name with "@2x" after it. Each is the complete file, byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace buzzmote::resources {

// The bytes of the embedded image with exactly this name; empty when there is none.
std::span<const std::uint8_t> Find(std::string_view name);

}  // namespace buzzmote::resources
