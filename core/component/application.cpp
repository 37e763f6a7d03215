#include "core/component/application.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "core/component/error.h"
#include "core/component/form.h"
#include "core/component/timer.h"

namespace buzzmote {

Application::Application(platform::Platform& os) : Component(nullptr), os_(os) {
  window_ = os_.CreateWindow(platform::WindowKind::Application, nullptr);
  os_.SetEventSink(this);
}

Application::~Application() {
  DestroyComponents();
  os_.SetEventSink(nullptr);
  os_.DestroyWindow(window_);
}

void Application::Run() {
  if (showMainForm_ && mainForm_) mainForm_->Show();
  while (!terminated_)
    HandleMessage();
}

void Application::HandleMessage() {
  os_.HandleMessage();
}

void Application::ProcessMessages() {
  // Once the quit message is taken only the program's own loop is left to
  // end: a loop here whose messages never run out (timers that fall due
  // again while a pass is served) would otherwise keep the program going
  // with its icon gone and every later close taken for the one under way.
  while (!terminated_ && os_.ProcessMessage()) {
  }
}

void Application::Terminate() {
  os_.PostQuitMessage(0);
}

void Application::HandleException(const std::exception& error) {
  // No timer left is met by every fly on its own: as it plans, shows or is
  // touched, and by every resting timer as the desktop is seen again.
  if (auto* e = dynamic_cast<const Error*>(&error); e && e->Kind() == kOutOfResources) {
    TellInSpell(Spell::NoTimer, WithFullStop(error.what()), platform::MessageIcon::Stop);
    return;
  }
  Tell(WithFullStop(error.what()), platform::MessageIcon::Stop);
}

void Application::Tell(std::string_view text, platform::MessageIcon icon) {
  if (ending_) {
    os_.ReportFailure(text);
    return;
  }
  os_.MessageBox(title_, text, icon);
}

void Application::TellInSpell(Spell kind, std::string_view text, platform::MessageIcon icon) {
  // Set before the box opens: the flies that fail inside its loop belong to
  // the same spell.
  if (std::exchange(spells_[static_cast<std::size_t>(kind)], true)) return;
  Tell(text, icon);
}

void Application::Guarded(const std::function<void()>& handler) {
  if (!handler) return;
  try {
    handler();
  } catch (const std::exception& error) {
    HandleException(error);
  }
}

void Application::Randomize() {
  random_.Seed(os_.PerformanceCounter());
}

void Application::RegisterForm(Form& form) {
  forms_[form.Handle().value] = &form;
  if (!mainForm_) mainForm_ = &form;
}

void Application::UnregisterForm(Form& form) {
  forms_.erase(form.Handle().value);
  if (mainForm_ == &form) mainForm_ = nullptr;
}

std::uint32_t Application::AddTimer(Timer& timer) {
  if (freeTimerSlots_.empty()) {
    timers_.push_back(&timer);
    return static_cast<std::uint32_t>(timers_.size() - 1);
  }
  const std::uint32_t slot = freeTimerSlots_.back();
  freeTimerSlots_.pop_back();
  timers_[slot] = &timer;
  return slot;
}

void Application::RemoveTimer(std::uint32_t slot) {
  timers_[slot] = nullptr;
  freeTimerSlots_.push_back(slot);
}

platform::TimerId Application::AcquireTimer(std::uint32_t slot, unsigned intervalMs) {
  const platform::TimerId id = os_.SetTimer(intervalMs, slot);
  if (id) SpellOver(Spell::NoTimer);
  return id;
}

void Application::ReleaseTimer(platform::TimerId id) {
  os_.KillTimer(id);
}

Form* Application::FindForm(platform::WindowId window) const {
  auto it = forms_.find(window.value);
  return it == forms_.end() ? nullptr : it->second;
}

template <typename F>
void Application::Dispatch(platform::WindowId window, F&& f) {
  if (Form* form = FindForm(window)) {
    try {
      f(*form);
    } catch (const std::exception& error) {
      HandleException(error);
    }
  }
}

void Application::OnTimer(platform::TimerId id, std::uint32_t cookie) {
  // The hot path of every fly: the cookie names the slot, and the id tells a
  // firing of the slot's present timer from a late one of a timer gone.
  if (cookie >= timers_.size()) return;
  Timer* timer = timers_[cookie];
  if (!timer || timer->Id() != id) return;
  try {
    timer->Fire();
  } catch (const std::exception& error) {
    HandleException(error);
  }
}

void Application::OnMouseMove(platform::WindowId window) {
  Dispatch(window, [](Form& f) {
    if (f.onMouseMove) f.onMouseMove();
  });
}

void Application::OnDoubleClick(platform::WindowId window) {
  Dispatch(window, [](Form& f) {
    if (f.onDblClick) f.onDblClick();
  });
}

void Application::OnClose(platform::WindowId window) {
  // A close request to the application's own window is meant for the main form.
  if (window == window_ && mainForm_) window = mainForm_->Handle();
  Dispatch(window, [](Form& f) { f.Close(); });
}

void Application::OnMessage(platform::WindowId window, unsigned msg) {
  Dispatch(window, [msg](Form& f) { f.Message(msg); });
}

void Application::OnQuit(int exitCode) {
  (void)exitCode;
  terminated_ = true;
}

bool Application::OnQueryEndSession() {
  if (!mainForm_) return true;
  try {
    return mainForm_->CloseQuery();
  } catch (const std::exception& error) {
    HandleException(error);
    return false;
  }
}

void Application::OnEndSession(bool ending) {
  if (ending) {
    terminated_ = true;
    // Whatever box or menu is open closes: the loop that runs it must return
    // for the program to end.
    os_.PostQuitMessage(0);
    return;
  }
  if (!ending_) return;
  ending_ = false;
  if (mainForm_) Guarded([this] { mainForm_->SessionResumed(); });
}

void Application::OnTrayNotify(platform::WindowId window, int event) {
  Dispatch(window, [event](Form& f) { f.TrayNotify(event); });
}

void Application::OnTrayMenuCommand(platform::WindowId window, int item) {
  Dispatch(window, [item](Form& f) { f.TrayMenuCommand(item); });
}

void Application::OnTaskbarCreated() {
  if (mainForm_) Dispatch(mainForm_->Handle(), [](Form& f) { f.TaskbarCreated(); });
}

void Application::OnFormShown(platform::WindowId window, bool shown) {
  Dispatch(window, [shown](Form& f) { f.ShownChanged(shown); });
}

void Application::OnControlInput(platform::WindowId window, int control,
                                 const platform::ControlInput& input) {
  Dispatch(window, [&](Form& f) { f.ControlInput(control, input); });
}

bool Application::OnControlChar(platform::WindowId window, int control, char32_t ch) {
  bool accepted = false;
  Dispatch(window, [&](Form& f) { accepted = f.ControlChar(control, ch); });
  return accepted;
}

void Application::OnSessionRequest(const platform::SessionRequest& request) {
  // Meant for the program, not for a window: the main form carries its menu.
  if (mainForm_) Dispatch(mainForm_->Handle(), [&](Form& f) { f.SessionRequest(request); });
}

void Application::OnSessionVisible(bool visible) {
  if (visible == seen_) return;
  seen_ = visible;
  // Each resting timer stops, or starts a full countdown, as disabling or
  // enabling it would. A timer that finds none left is told once.
  int changed = 0;
  std::optional<std::string> failure;
  for (std::size_t slot = 0; slot < timers_.size(); ++slot) {
    Timer* timer = timers_[slot];
    if (!timer || !timer->RestsUnseen()) continue;
    const bool before = static_cast<bool>(timer->Id());
    try {
      timer->Update();
    } catch (const std::exception& error) {
      if (!failure) failure = error.what();
    }
    changed += before != static_cast<bool>(timer->Id());
  }
  if (os_.Tracing()) {
    const platform::TraceField fields[] = {platform::TraceField::Bool("running", visible),
                                           platform::TraceField::Int("count", changed)};
    os_.Trace("timers", fields);
  }
  if (failure) HandleException(Error(*failure, "EOutOfResources"));
}

bool Application::FullScreenAt(platform::Point corner) const {
  return std::ranges::find(fullScreen_, corner) != fullScreen_.end();
}

void Application::OnFullScreen(int monitor, bool covered) {
  if (monitor < 0 || monitor >= os_.MonitorCount()) return;
  const platform::Rect bounds = os_.Monitor(monitor).bounds;
  const platform::Point corner{bounds.left, bounds.top};
  // A monitor unplugged while covered is not told of again: forgotten here.
  std::erase_if(fullScreen_, [&](platform::Point kept) {
    for (int i = 0, n = os_.MonitorCount(); i < n; ++i) {
      const platform::Rect b = os_.Monitor(i).bounds;
      if (kept == platform::Point{b.left, b.top}) return false;
    }
    return true;
  });
  if (FullScreenAt(corner) == covered) return;
  if (covered) {
    fullScreen_.push_back(corner);
  } else {
    std::erase(fullScreen_, corner);
  }
  if (os_.Tracing()) {
    const platform::TraceField fields[] = {platform::TraceField::Int("monitor", monitor + 1),
                                           platform::TraceField::Bool("on", covered)};
    os_.Trace("fullscreen", fields);
  }
  // In the order the forms were made, so that a recording is the same each
  // time; a copy, since a form may go while the others are told.
  std::vector<platform::WindowId> told;
  for (Component* component : Components())
    if (auto* form = dynamic_cast<Form*>(component); form && form->onFullScreen)
      told.push_back(form->Handle());
  for (platform::WindowId window : told)
    Dispatch(window, [](Form& f) {
      if (f.onFullScreen) f.onFullScreen();
    });
}

std::string WithFullStop(std::string_view message) {
  std::string out(message);
  if (!out.empty() && static_cast<unsigned char>(out.back()) > '.') out += '.';
  return out;
}

std::string StartupErrorText(const std::exception& error, std::string_view module) {
  std::string kind = "Exception";
  std::uintptr_t address = 0;
  if (auto* e = dynamic_cast<const Error*>(&error)) {
    kind = e->Kind();
    address = e->Address();
  }
  char at[32];
  std::snprintf(at, sizeof at, "%08llX", static_cast<unsigned long long>(address));
  std::string text = "Exception " + kind + " in module " + std::string(module) + " at " + at +
                     ".\n" + error.what();
  return text;
}

}  // namespace buzzmote
