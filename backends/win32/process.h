// What the process knows about itself: its command line and file, the
// clocks, the resources linked into it, and the shell's way to open a page.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace buzzmote::win32 {

std::string CommandLine();
// A windowed program has no console to answer on: the answer is a box titled
// "Buzzmote", as whoever started it from a shortcut or the Run box sees it.
void WriteOutput(platform::OutputStream stream, std::string_view text);
std::string UsageNotes();
std::string ModuleFileName();
std::uint32_t TickCount();
std::uint64_t PerformanceCounter();
// An RCDATA resource by its exact name. Windows compares resource names
// without regard to case; a name with a lower-case letter finds nothing here,
// since the program's names are all upper case and digits.
std::span<const std::uint8_t> FindResource(std::string_view name);
// Opens the address in the default browser, maximised. COM must be set up
// on the thread first (the shell may hand the address to a COM server).
void OpenUrl(std::string_view url);

// COM on the calling thread for as long as this lives.
class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialized_ = false;
};

}  // namespace buzzmote::win32
