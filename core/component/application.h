// The application object: the one per process that owns every form, runs
// the message loop and reports what goes wrong in a handler.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/component/component.h"
#include "core/component/random.h"
#include "platform/platform.h"

namespace buzzmote {

class Form;
class Timer;

class Application : public Component, public platform::EventSink {
 public:
  explicit Application(platform::Platform& os);
  ~Application() override;

  platform::Platform& Os() const { return os_; }

  const std::string& Title() const { return title_; }
  void SetTitle(std::string_view title) { title_ = title; }

  // The first form made is the main form; closing it ends the loop.
  Form* MainForm() const { return mainForm_; }
  platform::WindowId Handle() const { return window_; }
  bool ShowMainForm() const { return showMainForm_; }
  void SetShowMainForm(bool show) { showMainForm_ = show; }

  bool Terminated() const { return terminated_; }
  // From the first close from outside (message 1127, a window-close request,
  // a signal, a log-off) the program is ending: nobody answers a box any
  // more, and further close requests are the same close. A log-off that
  // another program cancels ends the state again.
  bool Ending() const { return ending_; }
  void BeginEnding() { ending_ = true; }
  void EndingCancelled() { ending_ = false; }
  void Run();
  void HandleMessage();
  void ProcessMessages();
  void Terminate();  // posts the quit message; the loop ends when it arrives

  // The error report of the message loop: the message in a box with the
  // title and a stop icon, with a full stop added where it has none.
  void HandleException(const std::exception& error);
  // Runs a handler, reporting any error it raises.
  void Guarded(const std::function<void()>& handler);
  // A failure to tell the user: a box, or while ending the platform's report.
  void Tell(std::string_view text, platform::MessageIcon icon);
  // The failures that every fly meets on its own, tick after tick, while the
  // system refuses: one box tells a whole spell of one kind, for the whole
  // program, and the spell lasts until that same request succeeds again. A
  // kind's spell is not ended by another kind's success: flies crawling on
  // their running timers draw in full while those that plan fail for want of
  // a timer. Other errors are told each time.
  enum class Spell { NoTimer, LayeredStyle, LayeredUpdate };
  static constexpr std::size_t kSpellKinds = 3;
  void TellInSpell(Spell kind, std::string_view text, platform::MessageIcon icon);
  void SpellOver(Spell kind) { spells_[static_cast<std::size_t>(kind)] = false; }

  // The process-wide generator: Random(n) is uniform over 0..n-1.
  std::uint32_t Random(std::uint32_t n) { return random_.Next(n); }
  void Randomize();  // reseeds from the performance counter

  // Bookkeeping for forms and timers. A timer has a slot for its life; the
  // slot's number is the cookie its system timers carry.
  void RegisterForm(Form& form);
  void UnregisterForm(Form& form);
  std::uint32_t AddTimer(Timer& timer);
  void RemoveTimer(std::uint32_t slot);
  platform::TimerId AcquireTimer(std::uint32_t slot, unsigned intervalMs);
  void ReleaseTimer(platform::TimerId id);

  // Whether anyone can see the desktop, as the platform last said.
  bool Seen() const { return seen_; }

  // Whether the active window covers the monitor whose top-left corner (in
  // desktop pixels) is `corner`, as the platform last said.
  bool FullScreenAt(platform::Point corner) const;

  // EventSink
  void OnTimer(platform::TimerId timer, std::uint32_t cookie) override;
  void OnMouseMove(platform::WindowId window) override;
  void OnDoubleClick(platform::WindowId window) override;
  void OnClose(platform::WindowId window) override;
  void OnMessage(platform::WindowId window, unsigned msg) override;
  void OnQuit(int exitCode) override;
  bool OnQueryEndSession() override;
  void OnEndSession(bool ending) override;
  void OnTrayNotify(platform::WindowId window, int event) override;
  void OnTrayMenuCommand(platform::WindowId window, int item) override;
  void OnTaskbarCreated() override;
  void OnFormShown(platform::WindowId window, bool shown) override;
  void OnControlInput(platform::WindowId form, int control,
                      const platform::ControlInput& input) override;
  bool OnControlChar(platform::WindowId form, int control, char32_t ch) override;
  void OnSessionRequest(const platform::SessionRequest& request) override;
  bool TakesSessionRequests() override { return !terminated_ && !ending_; }
  void OnSessionVisible(bool visible) override;
  void OnFullScreen(int monitor, bool covered) override;

 private:
  Form* FindForm(platform::WindowId window) const;
  template <typename F>
  void Dispatch(platform::WindowId window, F&& f);

  platform::Platform& os_;
  platform::WindowId window_;
  std::string title_;
  Form* mainForm_ = nullptr;
  bool showMainForm_ = true;
  bool terminated_ = false;
  bool ending_ = false;
  std::array<bool, kSpellKinds> spells_ = {};  // by Spell: a box has told one that runs
  RandomGenerator random_;
  bool seen_ = true;
  // The corners of the monitors that a full-screen window covers: a monitor
  // keeps its corner when resized or rescaled, and flies know theirs by it.
  std::vector<platform::Point> fullScreen_;
  std::unordered_map<std::uint32_t, Form*> forms_;
  // Every live timer by slot; a timer's firing finds it by its cookie.
  std::vector<Timer*> timers_;
  std::vector<std::uint32_t> freeTimerSlots_;
};

// The full stop rule of the error report.
std::string WithFullStop(std::string_view message);

// The start-up failure report: "Exception <kind> in module <module> at
// <address>." and the message on the next line.
std::string StartupErrorText(const std::exception& error, std::string_view module);

}  // namespace buzzmote
