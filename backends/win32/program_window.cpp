#include "backends/win32/program_window.h"

#include <cstdint>
#include <string_view>

#include "backends/win32/message.h"

namespace buzzmote::win32 {

void MarkProgramWindow(HWND window) {
  SetPropW(window, kProgramProperty,
           reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(GetCurrentProcessId())));
}

void UnmarkProgramWindow(HWND window) {
  RemovePropW(window, kProgramProperty);
}

bool IsProgramWindow(HWND window) {
  wchar_t name[16] = {};
  if (!GetClassNameW(window, name, 16) || std::wstring_view(name) != kMainFormClass) return false;
  DWORD process = 0;
  if (!GetWindowThreadProcessId(window, &process) || process == 0) return false;
  // The mark holds the owner's process id, so a mark copied onto another
  // program's window does not pass.
  const auto mark = reinterpret_cast<std::uintptr_t>(GetPropW(window, kProgramProperty));
  return mark == process;
}

std::vector<HWND> FindProgramWindows() {
  std::vector<HWND> found;
  HWND window = nullptr;
  // Top-level windows of the class, one after another, however many others share it.
  while ((window = FindWindowExW(nullptr, window, kMainFormClass, nullptr)) != nullptr) {
    if (IsProgramWindow(window)) found.push_back(window);
  }
  return found;
}

}  // namespace buzzmote::win32
