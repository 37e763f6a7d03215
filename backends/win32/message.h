// How another process reaches a running buzzmote: the settings window's
// class and the property that tells the program's own window from another
// program's window of the same class, the message that closes it, and the
// one-copy hand-over.
#pragma once

#include <cstdint>

namespace buzzmote::win32 {

inline constexpr wchar_t kMainFormClass[] = L"TfrmMain";
inline constexpr unsigned kCloseRequest = 1127;  // WM_USER + 103

// Set on the settings window, holding the id of the process that made it:
// a window of another program that happens to share the class name lacks it.
inline constexpr wchar_t kProgramProperty[] = L"Buzzmote.Program";

// One copy per session: the copy that runs owns this mutex (a name in the
// session's own namespace), and a later start sends its settings window
// WM_COPYDATA with dwData = kRequestTag and exactly one RequestData.
inline constexpr wchar_t kSessionMutex[] = L"Local\\Buzzmote.Session";
inline constexpr std::uintptr_t kRequestTag = 0x5142'5A52;  // "RZBQ"
struct RequestData {
  std::uint32_t command;  // platform::SessionCommand
  std::uint32_t count;
};

}  // namespace buzzmote::win32
