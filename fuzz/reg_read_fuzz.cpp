// Registry text read, written back and read again: whatever the reader
// accepts, the writer must write, and the reader must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "backends/common/reg_file.h"

using namespace buzzmote::regfile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parsed.index() != 0) return 0;
  const Hive& hive = std::get<Hive>(parsed);
  auto written = Format(hive);
  if (written.index() != 0) {
    std::fprintf(stderr, "read but not written: %s\n", std::get<1>(written).c_str());
    __builtin_trap();
  }
  auto again = Parse(std::get<0>(written));
  if (again.index() != 0) {
    std::fprintf(stderr, "written but not read: line %d: %s\n", std::get<1>(again).line,
                 std::get<1>(again).message.c_str());
    __builtin_trap();
  }
  if (!(std::get<Hive>(again) == hive)) {
    std::fprintf(stderr, "read back differently\n");
    __builtin_trap();
  }
  return 0;
}
