// buzzmote-post.exe: sends a window message to the running buzzmote.exe.
#include "backends/win32/system.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <string_view>
#include <vector>

#include "backends/win32/message.h"
#include "backends/win32/program_window.h"

namespace {

constexpr char kHelp[] =
    "usage: buzzmote-post [MESSAGE]\n"
    "\n"
    "Posts MESSAGE (a number, default 1127) to the settings window of the running\n"
    "buzzmote.exe: a window of class TfrmMain that carries the program's mark\n"
    "(the window property Buzzmote.Program, holding the id of the process that\n"
    "owns the window); other programs' windows of that class are left alone.\n"
    "1127 closes the program as a normal close: it removes its tray icon, saves\n"
    "the settings and ends with exit status 0.\n"
    "\n"
    "Exit status: 0 posted; 1 no running buzzmote; 2 bad usage.\n";

// Same rules as wcstoul with base 0: decimal, 0x hex or leading-zero octal ("010" is 8). A leading
// minus is refused before conversion, and so are trailing text and values beyond 32 bits, so the
// cast to UINT for PostMessageW keeps the number.
bool ParseNumber(const wchar_t* text, unsigned long& value) {
  if (!*text || *text == L'-') return false;
  errno = 0;
  wchar_t* end = nullptr;
  value = std::wcstoul(text, &end, 0);
  return errno == 0 && *end == L'\0' && value <= 0xffffffffUL;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  unsigned long message = buzzmote::win32::kCloseRequest;
  // More than one argument is bad usage: the help goes to stderr and the status is 2.
  if (argc > 2) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  if (argc == 2) {
    const std::wstring_view arg = argv[1];
    if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (!ParseNumber(argv[1], message)) {
      std::fprintf(stderr, "buzzmote-post: not a message number: %ls\n%s", argv[1], kHelp);
      return 2;
    }
  }
  const std::vector<HWND> forms = buzzmote::win32::FindProgramWindows();
  // Only the first window in the list FindProgramWindows returns gets the message.
  const HWND form = forms.empty() ? nullptr : forms.front();
  if (!form) {
    std::fputs("buzzmote-post: no running buzzmote\n", stderr);
    return 1;
  }
  // PostMessageW queues the message without waiting for the program to act on it, so status 0
  // means only that it was posted.
  if (!PostMessageW(form, static_cast<UINT>(message), 0, 0)) {
    std::fputs("buzzmote-post: the window of the running buzzmote is gone\n", stderr);
    return 1;
  }
  return 0;
}
