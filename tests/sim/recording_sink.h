// An event sink that writes down what it receives, "t:event arg", and lets a
// test hang behaviour on timers.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backends/sim/desktop.h"

namespace buzzmote::sim::testing {

// Registers itself with desk on construction. The destructor sets desk's sink to nullptr, so the
// sink must not outlive desk. Every log entry is prefixed with desk.Now() at the moment the event
// arrives.
class RecordingSink : public platform::EventSink {
 public:
  explicit RecordingSink(Desktop& desk) : desk_(desk) { desk_.SetEventSink(this); }
  ~RecordingSink() { desk_.SetEventSink(nullptr); }

  std::vector<std::string> log;
  std::map<std::uint32_t, std::string> timerNames;  // id -> name in the log
  // Hooks keyed by TimerId value. OnTimer runs a hook after writing its own log entry, so anything
  // the hook causes is logged after the timer line.
  std::map<std::uint32_t, std::function<void()>> onTimer;
  // Decides whether a typed character is accepted. The answer is both returned to the desktop and
  // logged as ok or refused. By default every character is accepted.
  std::function<bool(int control, char32_t)> acceptChar = [](int, char32_t) { return true; };
  std::function<void(int control, const platform::ControlInput&)> onInput;
  std::function<void(int event)> onTray;
  // What OnQueryEndSession answers. It is true unless a test changes it.
  bool endSessionAnswer = true;

  // Sets a timer through desk with 0 as the second argument and records the name to log it under,
  // keyed by the returned id's value.
  platform::TimerId Timer(const std::string& name, unsigned ms) {
    platform::TimerId id = desk_.SetTimer(ms, 0);
    timerNames[id.value] = name;
    return id;
  }

  void OnTimer(platform::TimerId id, std::uint32_t) override {
    Note("timer " + Name(id));
    if (auto it = onTimer.find(id.value); it != onTimer.end()) it->second();
  }
  void OnMouseMove(platform::WindowId w) override { Note("move " + std::to_string(w.value)); }
  void OnDoubleClick(platform::WindowId w) override { Note("dblclick " + std::to_string(w.value)); }
  void OnClose(platform::WindowId w) override { Note("close " + std::to_string(w.value)); }
  void OnMessage(platform::WindowId w, unsigned msg) override {
    Note("message " + std::to_string(w.value) + " " + std::to_string(msg));
  }
  void OnQuit(int code) override { Note("quit " + std::to_string(code)); }
  bool OnQueryEndSession() override {
    Note("queryendsession");
    return endSessionAnswer;
  }
  void OnEndSession(bool ending) override { Note(ending ? "endsession yes" : "endsession no"); }
  void OnTrayNotify(platform::WindowId, int event) override {
    Note("tray " + std::to_string(event));
    if (onTray) onTray(event);
  }
  void OnTrayMenuCommand(platform::WindowId, int item) override {
    Note("traymenu " + std::to_string(item));
  }
  void OnFormShown(platform::WindowId, bool shown) override { Note(shown ? "shown" : "hidden"); }
  void OnSessionVisible(bool visible) override { Note(visible ? "seen" : "unseen"); }
  void OnFullScreen(int monitor, bool covered) override {
    Note("fullscreen " + std::to_string(monitor) + (covered ? " on" : " off"));
  }
  void OnControlInput(platform::WindowId, int control,
                      const platform::ControlInput& input) override {
    // Indexed by the integer value of input.kind, so the order here must match ControlInputKind's
    // order.
    static constexpr const char* kKinds[] = {"Click",      "RightClick", "KeyUp",      "KeyDown",
                                             "KeyEnter",   "KeyTab",     "KeyBackTab", "Focus",
                                             "TextEdited", "StepUp",     "StepDown"};
    std::string s = "input " + std::to_string(control) + " " + kKinds[static_cast<int>(input.kind)];
    // Only TextEdited input carries text, and it is logged in double quotes after the kind.
    if (input.kind == platform::ControlInputKind::TextEdited)
      s += " \"" + std::string(input.text) + "\"";
    Note(s);
    if (onInput) onInput(control, input);
  }
  bool OnControlChar(platform::WindowId, int control, char32_t ch) override {
    bool ok = acceptChar(control, ch);
    Note("char " + std::to_string(static_cast<unsigned>(ch)) + (ok ? " ok" : " refused"));
    return ok;
  }
  void OnTaskbarCreated() override { Note("taskbar created"); }
  void OnSessionRequest(const platform::SessionRequest& request) override {
    Note("request " + std::to_string(static_cast<unsigned>(request.command)) + " " +
         std::to_string(request.count));
  }

 private:
  // Timers that were not set through Timer appear in the log by their numeric id.
  std::string Name(platform::TimerId id) {
    auto it = timerNames.find(id.value);
    return it == timerNames.end() ? std::to_string(id.value) : it->second;
  }
  void Note(const std::string& s) { log.push_back(std::to_string(desk_.Now()) + ":" + s); }

  Desktop& desk_;
};

}  // namespace buzzmote::sim::testing
