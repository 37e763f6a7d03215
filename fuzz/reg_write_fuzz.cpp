// Any hive the program could hold, written and read back: the writer either
// refuses a name or writes text that reads back as the same hive.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "backends/common/reg_file.h"

using namespace buzzmote;

namespace {

// Takes bytes off the front of the input.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t Byte() {
    if (!size) return 0;
    --size;
    return *data++;
  }
  std::string Text() {
    std::string s;
    for (std::size_t n = Byte() % 24; n && size; --n)
      s += static_cast<char>(Byte());
    return s;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  regfile::Hive hive;
  static constexpr const char* kRoots[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
  while (in.size) {
    std::string path = kRoots[in.Byte() % 2];
    for (int parts = in.Byte() % 3; parts > 0; --parts) {
      std::string part = in.Text();
      if (part.empty() || part.find('\\') != std::string::npos) part = "k";
      path += "\\" + part;
    }
    regfile::Key& key = hive.Create(path);
    for (int values = in.Byte() % 4; values > 0; --values) {
      const std::string name = in.Text();
      platform::RegValue value;
      value.type = static_cast<platform::RegType>(in.Byte() % 13);
      value.data = in.Text();
      key.Set(name, value);
    }
  }
  auto written = regfile::Format(hive);
  if (written.index() != 0) return 0;  // refused: a name the text cannot carry
  auto read = regfile::Parse(std::get<0>(written));
  if (read.index() != 0) {
    std::fprintf(stderr, "written but not read: line %d: %s\n", std::get<1>(read).line,
                 std::get<1>(read).message.c_str());
    __builtin_trap();
  }
  if (!(std::get<regfile::Hive>(read) == hive)) {
    std::fprintf(stderr, "read back differently\n");
    __builtin_trap();
  }
  return 0;
}
