// The Windows desktop of the test process with a sink that writes down what
// it receives and lets a test hang behaviour on events.
#pragma once

#include "backends/win32/system.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/win32/win32.h"
#include "platform/platform.h"

namespace buzzmote::win32test {

using namespace buzzmote::win32;

// Records each event as one text line in log so a test can compare the order of what arrived;
// window events end with the window's id, for example "close 3" or "message 16 3".
class Sink : public platform::EventSink {
 public:
  std::vector<std::string> log;
  std::function<void(platform::TimerId)> onTimer;
  // Defaults to agreeing; whatever it returns is the answer OnQueryEndSession gives the backend,
  // so a test can make the program refuse a log-off.
  std::function<bool()> onQueryEndSession = [] { return true; };
  std::function<void(unsigned)> onMessage;

  // Keeps only the cookie of the latest timer event; it is not logged.
  std::uint32_t lastCookie = 0;

  void OnTimer(platform::TimerId id, std::uint32_t cookie) override {
    lastCookie = cookie;
    if (onTimer) onTimer(id);
  }
  void OnMouseMove(platform::WindowId w) override { Note("move", w.value); }
  void OnDoubleClick(platform::WindowId w) override { Note("dblclick", w.value); }
  void OnClose(platform::WindowId w) override { Note("close", w.value); }
  void OnMessage(platform::WindowId w, unsigned msg) override {
    Note("message " + std::to_string(msg), w.value);
    if (onMessage) onMessage(msg);
  }
  void OnQuit(int code) override { log.push_back("quit " + std::to_string(code)); }
  void OnSessionVisible(bool visible) override { log.push_back(visible ? "seen" : "unseen"); }
  void OnFullScreen(int monitor, bool covered) override {
    log.push_back("fullscreen " + std::to_string(monitor) + (covered ? " on" : " off"));
  }
  bool OnQueryEndSession() override {
    log.push_back("queryendsession");
    return onQueryEndSession();
  }
  void OnEndSession(bool ending) override {
    log.push_back(ending ? "endsession yes" : "endsession no");
  }
  void OnTrayNotify(platform::WindowId w, int event) override {
    Note("tray " + std::to_string(event), w.value);
  }
  void OnTrayMenuCommand(platform::WindowId w, int item) override {
    Note("traymenu " + std::to_string(item), w.value);
  }
  void OnFormShown(platform::WindowId w, bool shown) override {
    Note(shown ? "shown" : "hidden", w.value);
  }
  // Control input is neither logged nor hooked, and every character is accepted.
  void OnControlInput(platform::WindowId, int, const platform::ControlInput&) override {}
  bool OnControlChar(platform::WindowId, int, char32_t) override { return true; }
  void OnTaskbarCreated() override { log.push_back("taskbar created"); }
  void OnSessionRequest(const platform::SessionRequest& request) override {
    log.push_back("request " + std::to_string(static_cast<unsigned>(request.command)) + " " +
                  std::to_string(request.count));
  }

 private:
  void Note(const std::string& what, std::uint32_t window) {
    log.push_back(what + " " + std::to_string(window));
  }
};

class DesktopTest : public ::testing::Test {
 protected:
  // Each test gets its own desktop with the sink attached from the start.
  DesktopTest() : os_(win32::StartDesktop()) { os_->SetEventSink(&sink_); }
  // sink_ is declared after os_ and so is destroyed first; detaching here keeps os_ from calling a
  // destroyed sink while it shuts down.
  ~DesktopTest() override { os_->SetEventSink(nullptr); }

  // Runs the loop until `done` holds or about two seconds have passed.
  bool RunUntil(const std::function<bool()>& done) {
    // The unsigned difference stays right across a wrap of the tick count.
    const DWORD start = GetTickCount();
    while (!done()) {
      if (GetTickCount() - start > 2000) return false;
      // When ProcessMessage returns false, the loop sleeps until input arrives or 10 ms pass, so
      // it does not spin while done() is still false.
      if (!os_->ProcessMessage()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
  }

  std::unique_ptr<platform::Platform> os_;
  Sink sink_;
};

// The window of this process with that class and title.
HWND FindOwnWindow(const wchar_t* className, const wchar_t* title);

}  // namespace buzzmote::win32test
