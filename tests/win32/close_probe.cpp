// close_probe EXE POST FLIES: starts EXE (buzzmote.exe) once for every case
// of a table and closes it from outside at a set moment after its start,
// while its FLIES start-up flies may still be arriving: by message 1127 from
// POST (buzzmote-post.exe), by taskkill without /f, by WM_CLOSE to the
// settings window, and by a log-off told as Windows tells it. Each time the
// program must end with 0 within a few seconds, its settings saved. One
// line per case; exit status 1 when any case failed, 2 on bad usage.
#include "backends/win32/system.h"

#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "backends/win32/program_window.h"

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\BuzzmotePro";
// Longer than any close takes on a loaded machine, short enough to keep
// the suite's time modest.
constexpr DWORD kEndWithinMs = 10'000;
constexpr DWORD kWindowWithinMs = 20'000;

enum class Way { Post, Taskkill, Close, LogOff };

struct Case {
  Way way;
  DWORD atMs;  // after the process was made
};

const wchar_t* Name(Way way) {
  switch (way) {
    case Way::Post:
      return L"message 1127";
    case Way::Taskkill:
      return L"taskkill";
    case Way::Close:
      return L"WM_CLOSE";
    case Way::LogOff:
      return L"log-off";
  }
  return L"?";
}

struct Process {
  PROCESS_INFORMATION info{};
  explicit operator bool() const { return info.hProcess != nullptr; }
  ~Process() {
    if (!info.hProcess) return;
    // A copy that did not end must not hold the next case's start.
    if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(info.hProcess, 99);
      WaitForSingleObject(info.hProcess, 5000);
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
};

// `quiet`: what it writes goes nowhere (taskkill's word in the user's language).
bool Start(const std::wstring& line, Process& process, bool quiet = false) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = INVALID_HANDLE_VALUE;
  if (quiet) {
    nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                      OPEN_EXISTING, 0, nullptr);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = startup.hStdError = nul;
  }
  std::wstring buffer = line;
  const bool started = CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, quiet, 0, nullptr,
                                      nullptr, &startup, &process.info) != FALSE;
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  return started;
}

// Runs a helper to its end; its exit code, or nothing when it did not end.
std::optional<DWORD> RunHelper(const std::wstring& line) {
  Process helper;
  if (!Start(line, helper, /*quiet=*/true)) return std::nullopt;
  if (WaitForSingleObject(helper.info.hProcess, kEndWithinMs) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(helper.info.hProcess, &code);
  return code;
}

std::vector<HWND> TopLevelWindowsOf(DWORD process) {
  struct Found {
    DWORD process;
    std::vector<HWND> windows;
  } found{process, {}};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* f = reinterpret_cast<Found*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == f->process) f->windows.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.windows;
}

int FliesOf(DWORD process) {
  int flies = 0;
  for (HWND window : TopLevelWindowsOf(process)) {
    wchar_t title[32] = {};
    GetWindowTextW(window, title, 32);
    if (std::wcsncmp(title, L"frmPngFly", 9) == 0) ++flies;
  }
  return flies;
}

HWND SettingsWindowOf(DWORD process) {
  for (HWND window : buzzmote::win32::FindProgramWindows()) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process) return window;
  }
  return nullptr;
}

// Windows asks every top-level window of the process whether the session
// may end, then tells each that it ends.
bool LogOff(DWORD process) {
  const std::vector<HWND> windows = TopLevelWindowsOf(process);
  for (HWND window : windows) {
    DWORD_PTR answer = TRUE;
    if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                             &answer) &&
        IsWindow(window))
      return false;
    if (!answer) return false;
  }
  for (HWND window : windows) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                        &ignored);
  }
  return true;
}

void FreshSettings(DWORD flies) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, L"Flies", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flies), sizeof flies);
  RegCloseKey(key);
}

// The save writes all four values; before the start only Flies was there.
std::wstring SavedSettings(DWORD flies) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return L"no settings key";
  std::wstring missing;
  for (const wchar_t* name : {L"FlyAway", L"OnTop", L"Startup", L"Flies"}) {
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || (std::wcscmp(name, L"Flies") == 0 && value != flies))
      missing += std::wstring(missing.empty() ? L"not saved:" : L"") + L" " + name;
  }
  RegCloseKey(key);
  return missing;
}

// One start and one close; an empty text when the case passed.
std::wstring Try(const Case& c, const std::wstring& exe, const std::wstring& post, DWORD flies,
                 std::wstring& seen) {
  FreshSettings(flies);
  Process program;
  const DWORD start = GetTickCount();
  if (!Start(L"\"" + exe + L"\"", program)) return L"the program did not start";
  const DWORD pid = program.info.dwProcessId;
  HWND settings = nullptr;
  // The moment of the case, or later when the program has no window to
  // close yet (Wine may take that long to start it).
  for (;;) {
    settings = SettingsWindowOf(pid);
    const DWORD now = GetTickCount() - start;
    if (settings && now >= c.atMs) break;
    if (now > kWindowWithinMs) return L"the program made no settings window";
    if (WaitForSingleObject(program.info.hProcess, settings ? c.atMs - now : 20) == WAIT_OBJECT_0)
      return L"the program ended by itself";
  }
  const DWORD closedAt = GetTickCount();
  const int fliesThen = FliesOf(pid);
  bool sent = true;
  switch (c.way) {
    case Way::Post:
      sent = RunHelper(L"\"" + post + L"\"") == 0u;
      break;
    case Way::Taskkill:
      sent = RunHelper(L"taskkill.exe /pid " + std::to_wstring(pid)) == 0u;
      break;
    case Way::Close:
      sent = PostMessageW(settings, WM_CLOSE, 0, 0) != FALSE;
      break;
    case Way::LogOff:
      sent = LogOff(pid);
      break;
  }
  const bool ended = WaitForSingleObject(program.info.hProcess, kEndWithinMs) == WAIT_OBJECT_0;
  const DWORD took = GetTickCount() - closedAt;
  wchar_t line[160];
  std::swprintf(line, 160, L"at %lu ms with %d flies, ", closedAt - start, fliesThen);
  seen = line;
  if (!sent) return L"the close could not be sent";
  if (!ended) return L"still running " + std::to_wstring(took) + L" ms after the close";
  DWORD code = 0;
  GetExitCodeProcess(program.info.hProcess, &code);
  std::swprintf(line, 160, L"ended %lu ms later with %lu", took, code);
  seen += line;
  if (code != 0) return L"exit code " + std::to_wstring(code);
  return SavedSettings(flies);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: close_probe EXE POST FLIES\n", stderr);
    return 2;
  }
  const std::wstring exe = argv[1], post = argv[2];
  const DWORD flies = std::wcstoul(argv[3], nullptr, 10);
  int failed = 0;
  for (Way way : {Way::Post, Way::Taskkill, Way::Close, Way::LogOff}) {
    for (DWORD at : {500u, 1000u, 2000u, 4000u}) {
      std::wstring seen;
      const std::wstring fault = Try({way, at}, exe, post, flies, seen);
      std::wprintf(L"%ls at %lu ms: %ls%ls%ls\n", Name(way), at, seen.c_str(),
                   fault.empty() ? L"" : L": FAIL ", fault.c_str());
      std::fflush(stdout);
      failed += !fault.empty();
    }
  }
  return failed ? 1 : 0;
}
