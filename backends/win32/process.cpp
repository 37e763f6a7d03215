/*
 * Wraps the calls the program makes about its own process: the command line and executable path
 * converted to UTF-8, the tick and performance counters, RCDATA resources, message boxes for
 * output, and handing an address to the shell. Text crosses between UTF-8 and UTF-16 through Wide
 * and Utf8 at each call. ComApartment ties COM setup on a thread to an object's lifetime, which
 * OpenUrl needs beforehand.
 */
#include "backends/win32/process.h"

#include "backends/win32/system.h"

#include <objbase.h>
#include <shellapi.h>

#include <algorithm>

#include "backends/win32/text.h"

namespace buzzmote::win32 {

std::string CommandLine() {
  return Utf8(GetCommandLineW());
}

void WriteOutput(platform::OutputStream stream, std::string_view text) {
  // A box shows no last empty line.
  if (text.ends_with('\n')) text.remove_suffix(1);
  // Err gets the stop icon; every other stream gets the information icon.
  const UINT icon = stream == platform::OutputStream::Err ? MB_ICONSTOP : MB_ICONINFORMATION;
  MessageBoxW(nullptr, Wide(text).c_str(), L"Buzzmote", MB_OK | MB_SETFOREGROUND | icon);
}

std::string UsageNotes() {
  return "Settings: HKEY_CURRENT_USER\\Software\\BuzzmotePro, written when the program ends;\n"
         "start with Windows: the value BuzzmotePro of\n"
         "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run.\n";
}

// A result equal to the buffer size means the path was cut short, so only a smaller count is taken
// as the whole path. With a 300-character path the first call returns 260, the buffer grows to
// 520, and the second call returns 300.
std::string ModuleFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // Zero is a failure, answered with an empty string.
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return Utf8(path);
    }
    path.resize(path.size() * 2);  // cut short: the path is longer than the buffer
  }
}

std::uint32_t TickCount() {
  return GetTickCount();
}

std::uint64_t PerformanceCounter() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return static_cast<std::uint64_t>(count.QuadPart);
}

std::span<const std::uint8_t> FindResource(std::string_view name) {
  if (name.empty() || std::ranges::any_of(name, [](char c) { return c >= 'a' && c <= 'z'; }))
    return {};
  const HMODULE module = GetModuleHandleW(nullptr);
  // The name goes in as a string, not as an integer id.
  const HRSRC found = FindResourceW(module, Wide(name).c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!found) return {};
  const HGLOBAL loaded = LoadResource(module, found);
  const DWORD size = SizeofResource(module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes || size == 0) return {};
  // The span points at the resource's bytes inside the loaded module image; nothing is copied.
  return {static_cast<const std::uint8_t*>(bytes), size};
}

void OpenUrl(std::string_view url) {
  // The result is not looked at: without a browser nothing opens.
  ShellExecuteW(nullptr, L"open", Wide(url).c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

ComApartment::ComApartment() {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // S_FALSE, for a thread already set up this way, also counts as success and needs its own
  // CoUninitialize. A failure, such as a thread already in another apartment mode, leaves
  // initialized_ false, so the destructor does not uninitialize.
  initialized_ = SUCCEEDED(result);
}

ComApartment::~ComApartment() {
  if (initialized_) CoUninitialize();
}

}  // namespace buzzmote::win32
