#include "core/component/error.h"

#include <cstdint>

// The start of the program image: GNU linkers name it for ELF, the PE
// linkers for Windows.
#ifdef _WIN32
extern "C" const char __ImageBase;
#define BUZZMOTE_IMAGE_START __ImageBase
#else
extern "C" const char __executable_start;
#define BUZZMOTE_IMAGE_START __executable_start
#endif

namespace buzzmote {

namespace {

[[gnu::noinline]] std::uintptr_t ImageOffset(const void* code) {
  return reinterpret_cast<std::uintptr_t>(code) -
         reinterpret_cast<std::uintptr_t>(&BUZZMOTE_IMAGE_START);
}

}  // namespace

Error::Error(const std::string& message, std::string_view kind)
    : std::runtime_error(message),
      kind_(kind),
      address_(ImageOffset(__builtin_return_address(0))) {}

std::string Format(std::string_view pattern, std::string_view arg) {
  std::string out;
  auto at = pattern.find("%s");
  if (at == std::string_view::npos) return std::string(pattern);
  out.reserve(pattern.size() + arg.size());
  out.append(pattern.substr(0, at)).append(arg).append(pattern.substr(at + 2));
  return out;
}

}  // namespace buzzmote
