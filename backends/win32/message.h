// How another process reaches a running buzzmote: the settings window's
// class, which FindWindowW looks for, and the message that closes it.
#pragma once

namespace buzzmote::win32 {

inline constexpr wchar_t kMainFormClass[] = L"TfrmMain";
inline constexpr unsigned kCloseRequest = 1127;  // WM_USER + 103

}  // namespace buzzmote::win32
