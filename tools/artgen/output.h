// Writing files so that a failed run never leaves a half-written one behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace artgen {

// Writes `bytes` to a temporary file beside `path` and renames it over `path`; throws
// std::runtime_error naming the file when anything fails.
void WriteFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace artgen
