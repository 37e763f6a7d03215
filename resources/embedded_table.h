// The table that the build generates from the committed artwork (see embed.cmake).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace buzzmote::resources::detail {

struct Entry {
  std::string_view name;
  std::span<const std::uint8_t> bytes;
};

// Every embedded image, sorted by name.
std::span<const Entry> Table();

}  // namespace buzzmote::resources::detail
