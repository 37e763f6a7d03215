// A recording desktop for the shell's unit tests: every call the program
// makes is kept as a line of text, and the state a test asks about (controls,
// windows, registry, queue) is kept as the calls leave it.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::fakes {

class FakeOs : public platform::Platform {
 public:
  // What the test sets up.
  std::string commandLine = "C:\\Buzzmote\\Buzzmote.exe";
  std::string moduleFileName = "C:\\Buzzmote\\Buzzmote.exe";
  std::string language = "zh";
  platform::Point cursor{100, 200};
  char32_t decimalSeparator = U'.';
  int menuChoice = -1;              // what the user picks from the next popup menu
  bool refuseTrayAdd = false;       // no notification area
  bool notificationService = true;  // the desktop shows notifications
  bool refuseTimers = false;
  bool refuseKeys = false;
  bool refuseWrites = false;
  std::string refuseWriteOf;  // refuses writes of this one value only
  bool refuseFlushes = false;
  std::string lastError;       // what LastErrorText reports
  std::string earlierFailure;  // kept by an earlier run for this start
  std::string usageNotes = "Settings: here.\n";

  // What the program did.
  std::vector<std::string> calls;
  std::vector<std::string> urls;
  const platform::FormLayout* formLayout = nullptr;  // the settings window's, as created
  std::vector<std::string> menuCaptions;             // the visible items of the last menu
  std::vector<std::string> boxes;                    // "caption|text|icon"
  std::vector<std::string> failures;                 // told while ending
  std::string out, err;                              // standard output and error
  int beeps = 0;
  std::vector<platform::MenuItem> trayMenu;  // as last given to the desktop's panel
  std::vector<std::string> notifications;    // "title|text", shown or not
  std::map<int, bool> checked;
  std::map<int, std::string> texts;
  std::map<int, int> tops;
  int focusedControl = -1;
  std::set<std::uint32_t> topmost;
  std::set<std::uint32_t> liveWindows;
  std::map<std::uint32_t, unsigned> liveTimers;

  // Registry: key path -> values, names compared without case.
  struct StoredValue {
    std::string name;
    platform::RegValue value;
  };
  std::map<std::string, std::vector<StoredValue>> registry;
  void Store(const std::string& key, const std::string& name, platform::RegType type,
             std::string data);
  std::optional<platform::RegValue> Stored(const std::string& key, const std::string& name) const;
  std::optional<std::string> StoredName(const std::string& key, const std::string& name) const;

  // Driving the program.
  platform::EventSink* sink = nullptr;
  void FireTimer(platform::TimerId id) { sink->OnTimer(id, timerCookies_[id.value]); }
  void RunQueue() {
    while (ProcessMessage()) {
    }
  }
  bool QuitPosted() const { return quitPosted_; }
  std::size_t OpenKeys() const { return openKeys_.size(); }
  std::vector<std::string> CallsStartingWith(std::string_view prefix) const;

  // platform::Platform
  void SetEventSink(platform::EventSink* s) override { sink = s; }
  void HandleMessage() override { ProcessMessage(); }
  bool ProcessMessage() override;
  void PostQuitMessage(int exitCode) override;
  void PostMessage(platform::WindowId window, unsigned msg) override;

  platform::WindowId CreateWindow(platform::WindowKind kind,
                                  const platform::FormLayout* layout) override;
  void DestroyWindow(platform::WindowId window) override;
  void SetWindowText(platform::WindowId window, std::string_view text) override;
  void ShowWindow(platform::WindowId window, bool visible) override;
  void SetWindowPos(platform::WindowId, platform::Point) override {}
  void SetWindowSize(platform::WindowId, platform::Size) override {}
  void SetOwnerToDesktop(platform::WindowId window) override;
  void SetTopmost(platform::WindowId window, bool on) override;
  void PutBelowFullScreen(platform::WindowId window, int monitor) override {
    Log("below " + std::to_string(window.value) + " " + std::to_string(monitor));
  }
  void SetForegroundWindow(platform::WindowId window) override;
  void SetFocus(platform::WindowId window) override;

  bool SetLayeredStyle(platform::WindowId) override { return true; }
  bool UpdateLayeredWindow(platform::WindowId, platform::Point, const platform::LayeredImage&,
                           std::uint8_t) override {
    return true;
  }
  std::string LastErrorText() override { return lastError; }

  platform::TimerId SetTimer(unsigned intervalMs, std::uint32_t cookie) override;
  void KillTimer(platform::TimerId timer) override;

  platform::Point CursorPos() override;
  platform::Size ScreenSize() override { return {1920, 1080}; }
  platform::Size WorkAreaSize() override { return {1920, 1040}; }
  int MonitorCount() override { return 1; }
  platform::MonitorInfo Monitor(int) override { return {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}; }

  void MessageBox(std::string_view caption, std::string_view text,
                  platform::MessageIcon icon) override;
  void Beep() override { ++beeps; }

  bool NotifyIcon(platform::TrayAction action, const platform::TrayIconData& data) override;
  int TrackPopupMenu(platform::WindowId owner, std::span<const platform::MenuItem> items,
                     platform::Point at) override;

  void SetTrayMenu(platform::WindowId owner, std::span<const platform::MenuItem> items) override;
  bool ShowNotification(std::string_view title, std::string_view text) override;

  void SetControlChecked(platform::WindowId form, int control, bool on) override;
  void SetControlText(platform::WindowId form, int control, std::string_view text) override;
  void SetControlTop(platform::WindowId form, int control, int top) override;
  void FocusControl(platform::WindowId form, int control) override;
  char32_t DecimalSeparator() override { return decimalSeparator; }

  platform::RegKey RegCreateKey(std::string_view path, platform::RegAccess access) override;
  std::optional<platform::RegValue> RegQueryValue(platform::RegKey key,
                                                  std::string_view name) override;
  bool RegSetValue(platform::RegKey key, std::string_view name,
                   const platform::RegValue& value) override;
  bool RegFlushKey(platform::RegKey key) override;
  void RegDeleteValue(platform::RegKey key, std::string_view name) override;
  void RegCloseKey(platform::RegKey key) override;

  void OpenUrl(std::string_view url) override;

  std::string CommandLine() override { return commandLine; }
  void WriteOutput(platform::OutputStream stream, std::string_view text) override {
    (stream == platform::OutputStream::Out ? out : err) += text;
  }
  std::string UsageNotes() override { return usageNotes; }
  std::string ModuleFileName() override { return moduleFileName; }
  std::uint32_t TickCount() override { return ++ticks_; }
  std::uint64_t PerformanceCounter() override { return ++ticks_; }
  std::string UserLanguage() override { return language; }
  std::span<const std::uint8_t> FindResource(std::string_view) override { return {}; }
  // Alone in its session unless a test says otherwise.
  platform::SessionClaim ClaimSession(const platform::SessionRequest&) override { return claim; }
  platform::SessionClaim claim = platform::SessionClaim::Claimed;
  void ReportFailure(std::string_view text) override;
  std::string TakeEarlierFailure() override { return std::exchange(earlierFailure, {}); }

 private:
  struct Posted {
    platform::WindowId window;
    unsigned msg = 0;
    bool quit = false;
  };
  std::vector<StoredValue>* Values(platform::RegKey key);
  void Log(std::string line) { calls.push_back(std::move(line)); }

  std::deque<Posted> queue_;
  bool quitPosted_ = false;
  std::uint32_t nextWindow_ = 0;
  std::uint32_t nextTimer_ = 0;
  std::map<std::uint32_t, std::uint32_t> timerCookies_;  // id -> the program's cookie
  std::uint32_t nextKey_ = 0;
  std::map<std::uint32_t, std::string> openKeys_;
  std::set<std::uint32_t> readKeys_;  // opened without the right to write
  std::uint32_t ticks_ = 0;
  bool trayIconShown_ = false;
};

// The text of one registry value as the program writes a number.
std::string Dword(std::uint32_t value);

}  // namespace buzzmote::fakes
